/*
 * Sends text straight to write(2), past stdio's buffer, through one loop that both entry points
 * share; write_stdout also tells the errno on standard error, while write_fd only returns false.
 */
#include "app/plain_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Writes all of text; the errno of the failure, or 0.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write that takes nothing would otherwise repeat this loop for ever.
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

bool write_stdout(std::string_view text) {
  if (const int error = write_all(STDOUT_FILENO, text)) {
    std::fprintf(stderr, "nodewatch: cannot write to standard output: %s\n", std::strerror(error));
    return false;
  }
  return true;
}

bool write_fd(int fd, std::string_view text) { return write_all(fd, text) == 0; }
