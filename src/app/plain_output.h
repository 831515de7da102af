#pragma once
// Standard output for the modes that print and end rather than take over the
// terminal (--help, --version, --check, --json).

#include <string_view>

// Writes text to standard output and flushes it. When that fails (a full
// disk, a closed pipe, a terminal hung up), says so on standard error and
// returns false.
bool write_stdout(std::string_view text);

// Writes text to fd as it is, as far as fd takes it; false when it did not
// take all of it.
bool write_fd(int fd, std::string_view text);
