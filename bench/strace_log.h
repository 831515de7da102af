#pragma once
// Reading strace's log: where strace is, each line's system call, and the
// calls of a stretch of the log counted by name.

#include <string>
#include <utility>
#include <vector>

// strace's path from PATH, or empty when it is not installed.
std::string find_strace();

// The call a line of "strace -f" records ("openat(...) = 3"), without its
// process id; empty for a line that records no new call (a signal, an exit,
// the second half of an interrupted call).
std::string strace_call(const std::string& line);

// System calls by name in the order they first came.
struct Calls {
  int total = 0;
  std::vector<std::pair<std::string, int>> by_name;

  void add(const std::string& call);  // a call as strace_call gives it
  // "21 (9 newfstatat, 5 openat, ...)"
  std::string text() const;
};
