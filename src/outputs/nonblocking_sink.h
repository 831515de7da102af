#pragma once
// A descriptor to write to without ever waiting, for output another program
// reads (a pipe, a FIFO, a terminal, a socket): a write it cannot take now
// returns EAGAIN at once. A pipe or a terminal is opened again (through
// /proc/self/fd), so that the description that does not wait is ours alone
// and whoever shares the original is left as it was; a socket is written
// with send(MSG_DONTWAIT). A regular file is written as it is: the disk
// does not stop reading.

#include <cstddef>

class NonblockingSink {
 public:
  NonblockingSink() = default;
  // Writes to fd, which stays open and as it is.
  explicit NonblockingSink(int fd);
  // Takes over fd, opened with O_NONBLOCK already, and closes it at the end.
  static NonblockingSink owning(int fd);
  NonblockingSink(NonblockingSink&& other) noexcept;
  NonblockingSink& operator=(NonblockingSink&& other) noexcept;
  NonblockingSink(const NonblockingSink&) = delete;
  NonblockingSink& operator=(const NonblockingSink&) = delete;
  ~NonblockingSink();

  // The bytes written, or -1 with errno (EAGAIN: no room now).
  long write_some(const char* data, std::size_t size) const;
  // Writes all of it or none of it when it is short (at most PIPE_BUF
  // bytes, which a pipe takes whole or not at all); false when it could not.
  bool write_line(const char* data, std::size_t size) const;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool own_ = false;
  bool socket_ = false;
};
