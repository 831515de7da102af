#include "terminal/terminal_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace {

// The terminal on fd opened again: a description of our own, whose flags
// are ours to set. -1 when it cannot be (no name, or no right to open it).
int open_own_description(int fd) {
  char name[256];
  if (ttyname_r(fd, name, sizeof name) != 0) return -1;
  const int own = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat theirs {};
  struct stat ours {};
  if (::fstat(fd, &theirs) != 0 || ::fstat(own, &ours) != 0 || theirs.st_rdev != ours.st_rdev) {
    ::close(own);
    return -1;
  }
  return own;
}

// A regular file takes what it is given without keeping anyone waiting.
bool can_block(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
}

// Writes until done, an error, or the descriptor would block.
void write_while_taken(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void write_without_waiting(int fd, std::string_view text) {
  if (isatty(fd)) {
    const int own = open_own_description(fd);
    if (own >= 0) {
      write_while_taken(own, text);
      ::close(own);
      return;
    }
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return;
  const bool changed =
      !(flags & O_NONBLOCK) && can_block(fd) && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  write_while_taken(fd, text);
  if (changed) ::fcntl(fd, F_SETFL, flags);
}

TerminalOutput::TerminalOutput(int fd, int stall_limit_ms)
    : fd_(fd), stall_limit_ms_(stall_limit_ms) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) {
    fail(errno);  // standard output is closed
    return;
  }
  if (isatty(fd)) {
    own_fd_ = open_own_description(fd);
    if (own_fd_ >= 0) {
      fd_ = own_fd_;
      return;
    }
  }
  // A pipe, a device, or a terminal we may not open again: its description
  // is shared (with the shell, for a terminal), so its flags are put back
  // on every way out.
  if (!(flags & O_NONBLOCK) && can_block(fd) && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0)
    shared_flags_ = flags;
}

void TerminalOutput::close() {
  if (shared_flags_ >= 0) ::fcntl(fd_, F_SETFL, shared_flags_);
  shared_flags_ = -1;
  if (own_fd_ >= 0) ::close(own_fd_);
  own_fd_ = -1;
}

void TerminalOutput::give_back() {
  if (shared_flags_ >= 0) ::fcntl(fd_, F_SETFL, shared_flags_);
}

void TerminalOutput::take_back(bool after_time_away) {
  if (shared_flags_ >= 0) ::fcntl(fd_, F_SETFL, shared_flags_ | O_NONBLOCK);
  if (after_time_away) progress_ms_ = monotonic_ms();
}

void TerminalOutput::queue(std::string_view bytes) {
  if (failed() || bytes.empty()) return;
  // The stall clock runs from when bytes begin to wait.
  if (!pending()) progress_ms_ = monotonic_ms();
  queue_.append(bytes);
}

void TerminalOutput::send(std::string_view bytes) {
  queue(bytes);
  write_some();
}

bool TerminalOutput::write_some() {
  if (failed() || !pending()) return false;
  // Not again after a short write: the terminal has no room for more now,
  // or a signal came in the middle (EINTR when nothing went), and after a
  // stop the terminal may be the shell's.
  const ssize_t n = ::write(fd_, queue_.data() + head_, queue_.size() - head_);
  const bool took = n > 0;
  if (took) {
    head_ += static_cast<std::size_t>(n);
    progress_ms_ = monotonic_ms();
  } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
    fail(errno);
    return false;
  }
  if (!pending()) {
    queue_.clear();
    head_ = 0;
  } else if (head_ > queue_.size() / 2) {
    queue_.erase(0, head_);
    head_ = 0;
  }
  return took;
}

void TerminalOutput::last_words(std::string_view bytes) {
  queue_.clear();
  head_ = 0;
  const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) tcflush(fd_, TCOFLUSH);
  if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
  write_while_taken(fd_, bytes);
}

int TerminalOutput::ms_until_give_up() const {
  if (!pending()) return -1;
  // Both times are cut to the millisecond: one more makes sure that the
  // whole limit has passed, never a fraction less.
  const std::int64_t left = stall_limit_ms_ + 1 - (monotonic_ms() - progress_ms_);
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, stall_limit_ms_ + 1));
}

bool TerminalOutput::check_stall() {
  if (pending() && ms_until_give_up() == 0) fail(ETIMEDOUT);
  return failed();
}

void TerminalOutput::fail(int error) {
  error_ = error;
  queue_.clear();
  head_ = 0;
}
