/*
 * Opens a file for appending, then checks what was really opened, since the path can change
 * between the first look and the open. Each refusal fills why and returns -1, leaving no
 * descriptor open. A separate probe reads the last byte to tell whether a line was left
 * unfinished.
 */
#include "outputs/append_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool trusted_owner(uid_t owner) { return owner == geteuid() || owner == 0; }

}  // namespace

int open_to_append(const std::string& path, int flags, int mode, std::string& why) {
  struct stat link {};
  const bool is_link = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  if (is_link && !trusted_owner(link.st_uid)) {
    why = "it is a symbolic link owned by another user";
    return -1;
  }
  // Where no link was seen, O_NOFOLLOW makes one planted since the lstat fail with ELOOP.
  const int fd = ::open(path.c_str(), flags | (is_link ? 0 : O_NOFOLLOW), mode);
  if (fd < 0) {
    why = errno == ELOOP && !is_link ? "a symbolic link was put there while it was opened"
                                     : std::strerror(errno);
    return -1;
  }
  // The link looked at is the one followed: another user swapping it
  // meanwhile shows as a different link, or none.
  struct stat after {};
  if (is_link && (::lstat(path.c_str(), &after) != 0 || after.st_ino != link.st_ino ||
                  after.st_dev != link.st_dev)) {
    ::close(fd);
    why = "its symbolic link was changed while it was opened";
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // The reason is taken before close, which may overwrite errno.
    why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  // Asked of the descriptor, so renaming the path cannot change the answer. Devices are exempt,
  // being usually root's.
  if (S_ISREG(st.st_mode) && st.st_uid != geteuid()) {
    ::close(fd);
    why = "it is owned by another user (uid " + std::to_string(st.st_uid) + ")";
    return -1;
  }
  return fd;
}

bool ends_mid_line(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  char last = '\n';
  // For 10 bytes this reads offset 9, without moving the file position.
  ssize_t n = ::pread(fd, &last, 1, st.st_size - 1);
  if (n < 0 && errno == EBADF) {
    // Open for writing only: the same file again, for reading.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (reader < 0) return false;
    n = ::pread(reader, &last, 1, st.st_size - 1);
    ::close(reader);
  }
  return n == 1 && last != '\n';
}
