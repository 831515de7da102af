#include "outputs/caller_log_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CallerLogAppender::~CallerLogAppender() {
  if (fd_ >= 0) ::close(fd_);
}

std::string CallerLogAppender::open() { return reopen(); }

std::string CallerLogAppender::reopen() {
  // O_NONBLOCK so that a FIFO put at the path cannot hold the monitor up;
  // only a regular file is a log.
  const int fd = ::open(path_.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return "cannot open " + path_ + ": " + std::strerror(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "cannot open " + path_ + ": not a regular file";
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return {};
}

std::string CallerLogAppender::append(std::string_view line) {
  if (fd_ < 0) return path_ + " is not open";
  if (line.find('\n') != std::string_view::npos)
    return "a line for " + path_ + " holds a line feed";
  std::string out;
  out.reserve(line.size() + 1);
  out.append(line);
  out += '\n';
  // One write, so that the line is never split around another writer's; a
  // write cut short (a full disk) is reported rather than finished by a
  // second write.
  ssize_t n;
  do n = ::write(fd_, out.data(), out.size());
  while (n < 0 && errno == EINTR);
  if (n < 0) return "cannot write to " + path_ + ": " + std::strerror(errno);
  if (static_cast<std::size_t>(n) != out.size())
    return "wrote only " + std::to_string(n) + " of " + std::to_string(out.size()) + " bytes to " +
           path_;
  if (::fdatasync(fd_) != 0) return "cannot sync " + path_ + ": " + std::strerror(errno);
  return {};
}
