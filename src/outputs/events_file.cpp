#include "outputs/events_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "sessions/json_text.h"

namespace {

bool is_standard_output(const std::string& path) { return path == "-"; }

// The descriptor of path opened for appending, or -1 with errno set.
int open_for_append(const std::string& path) {
  // O_NONBLOCK only for the open itself, so that a FIFO without a reader
  // fails (ENXIO) rather than waiting; the writes then block as usual, so
  // that each line goes in whole.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

std::string cannot(const char* what, const std::string& path) {
  return std::string("cannot ") + what + " the events file " + path + ": " + std::strerror(errno);
}

}  // namespace

std::optional<EventsFile> EventsFile::open(const std::string& path, std::string& why) {
  if (is_standard_output(path)) return EventsFile(path, STDOUT_FILENO);
  const int fd = open_for_append(path);
  if (fd < 0) {
    why = cannot("open", path);
    return std::nullopt;
  }
  return EventsFile(path, fd);
}

EventsFile::EventsFile(EventsFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

EventsFile& EventsFile::operator=(EventsFile&& other) noexcept {
  if (this != &other) {
    close_own();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

EventsFile::~EventsFile() { close_own(); }

void EventsFile::close_own() {
  if (fd_ >= 0 && !is_standard_output(path_)) ::close(fd_);
  fd_ = -1;
}

bool EventsFile::write(const Event& event, std::string& why) {
  const std::string line = event_line(event) + "\n";
  // One write takes the whole line; only a full disk or a signal cuts one
  // short, and then the rest follows, rather than leave half a line.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0) errno = ENOSPC;
      why = cannot("write to", path_);
      return false;
    }
  }
  return true;
}

bool EventsFile::reopen(std::string& why) {
  if (is_standard_output(path_)) return true;
  const int fd = open_for_append(path_);
  if (fd < 0) {
    why = cannot("reopen", path_);
    return false;
  }
  ::close(fd_);
  fd_ = fd;
  return true;
}
