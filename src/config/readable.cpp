#include "config/readable.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

std::string reading_user() {
  const uid_t uid = ::geteuid();
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  const std::string number = "uid " + std::to_string(uid);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return "user " + number;
  return std::string("user ") + found->pw_name + " (" + number + ")";
}

namespace {

std::string unreadable_because(int error) {
  // Only a refusal is the user's doing; a symlink loop or an I/O error would
  // stop anyone.
  if (error == EACCES || error == EPERM)
    return "cannot be read by " + reading_user() + ", the user nodewatch runs as (" +
           std::strerror(error) + ")";
  return std::string("cannot be read (") + std::strerror(error) + ")";
}

}  // namespace

std::string why_unreadable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? std::string() : unreadable_because(errno);
  if (S_ISDIR(st.st_mode))
    return ::access(path.c_str(), X_OK) == 0 ? std::string() : unreadable_because(errno);
  if (!S_ISREG(st.st_mode)) return {};
  // O_NONBLOCK: were it swapped for a FIFO meanwhile, the open must not wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return unreadable_because(errno);
  ::close(fd);
  return {};
}
