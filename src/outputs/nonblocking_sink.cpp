/*
 * Writes to a descriptor without waiting where its type allows, and without changing the mode of
 * the one it was given. The constructor picks the way: sockets are sent to with per-call flags,
 * regular files are written as they are, and other writable descriptors are reopened in
 * non-blocking mode. Only a descriptor the sink owns is closed by it.
 */
#include "outputs/nonblocking_sink.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

NonblockingSink::NonblockingSink(int fd) : fd_(fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) return;
  // Not open for writing: left as it is, so that a write fails as it would.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return;
  if (S_ISSOCK(st.st_mode)) {
    socket_ = true;
    return;
  }
  // Opening through /proc makes a new open file description; setting O_NONBLOCK on fd itself would
  // also change it for every process sharing it.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int again = ::open(self.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (again < 0) return;  // written as it is, then
  fd_ = again;
  own_ = true;
}

NonblockingSink NonblockingSink::owning(int fd) {
  NonblockingSink sink;
  sink.fd_ = fd;
  // A negative fd gives a sink that owns nothing and whose writes fail with EBADF.
  sink.own_ = fd >= 0;
  return sink;
}

NonblockingSink::NonblockingSink(NonblockingSink&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      own_(std::exchange(other.own_, false)),
      socket_(other.socket_) {}

NonblockingSink& NonblockingSink::operator=(NonblockingSink&& other) noexcept {
  if (this != &other) {
    if (own_) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    own_ = std::exchange(other.own_, false);
    socket_ = other.socket_;
  }
  return *this;
}

NonblockingSink::~NonblockingSink() {
  if (own_) ::close(fd_);
}

long NonblockingSink::write_some(const char* data, std::size_t size) const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
  if (socket_) return static_cast<long>(::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL));
  return static_cast<long>(::write(fd_, data, size));
}

// False can follow a partial write: if 60 of 100 bytes go out and the next write would block,
// those 60 stay written.
bool NonblockingSink::write_line(const char* data, std::size_t size) const {
  std::size_t done = 0;
  while (done < size) {
    const long n = write_some(data + done, size - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      return false;
  }
  return true;
}
