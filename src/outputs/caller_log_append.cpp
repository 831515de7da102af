#include "outputs/caller_log_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "outputs/append_open.h"

namespace {

// The whole file locked for writing, or why not.
std::string lock_whole(int fd, const std::string& path) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_SETLK, &lock) == 0) return {};
  if (errno != EACCES && errno != EAGAIN)
    return "cannot lock " + path + ": " + std::strerror(errno);
  struct flock holder {};
  holder.l_type = F_WRLCK;
  holder.l_whence = SEEK_SET;
  std::string who = "another program";
  if (::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && holder.l_pid > 0)
    who = "another program (pid " + std::to_string(holder.l_pid) + ")";
  return path + " is being written by " + who +
         "; a caller log takes one writer, or every call is logged twice";
}

}  // namespace

CallerLogAppender::~CallerLogAppender() {
  if (fd_ >= 0) ::close(fd_);
}

std::string CallerLogAppender::open() { return reopen(); }

std::string CallerLogAppender::reopen() {
  // O_NONBLOCK so that a FIFO put at the path cannot hold the monitor up;
  // only a regular file is a log. Read too, for its last byte.
  std::string reason;
  const int fd = open_to_append(
      path_, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644, reason);
  if (fd < 0) return "cannot open " + path_ + ": " + reason;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "cannot open " + path_ + ": not a regular file";
  }
  if (std::string why = lock_whole(fd, path_); !why.empty()) {
    ::close(fd);
    return why;
  }
  if (fd_ >= 0) {
    // A process's fcntl locks on a file go with the first of its
    // descriptors of that file to be closed: when the path still names the
    // file open before (SIGHUP with no rotation), closing that descriptor
    // dropped the new one's lock too, and it is taken again.
    ::close(fd_);
    if (std::string why = lock_whole(fd, path_); !why.empty()) {
      ::close(fd);
      fd_ = -1;
      return why;
    }
  }
  fd_ = fd;
  look_for_torn_line_ = true;
  return {};
}

std::string CallerLogAppender::append(std::string_view line) {
  if (fd_ < 0) return path_ + " is not open";
  if (line.find('\n') != std::string_view::npos)
    return "a line for " + path_ + " holds a line feed";
  std::string out;
  out.reserve(line.size() + 2);
  if (look_for_torn_line_ && ends_mid_line(fd_)) out += '\n';
  look_for_torn_line_ = false;
  out.append(line);
  out += '\n';
  // One write, so that the line is never split around another writer's; a
  // write cut short (a full disk) is reported rather than finished by a
  // second write, and the next line starts on a line of its own.
  ssize_t n;
  do n = ::write(fd_, out.data(), out.size());
  while (n < 0 && errno == EINTR);
  if (n < 0 || static_cast<std::size_t>(n) != out.size()) look_for_torn_line_ = true;
  if (n < 0) return "cannot write to " + path_ + ": " + std::strerror(errno);
  if (static_cast<std::size_t>(n) != out.size())
    return "wrote only " + std::to_string(n) + " of " + std::to_string(out.size()) + " bytes to " +
           path_;
  if (::fdatasync(fd_) != 0) return "cannot sync " + path_ + ": " + std::strerror(errno);
  return {};
}
