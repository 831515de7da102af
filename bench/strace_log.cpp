/*
 * Finds strace on the PATH, reduces its log lines to bare calls and tallies those by name for the
 * figures.
 */
#include "bench/strace_log.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

std::string find_strace() {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/strace";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Strips the leading process id; exit and signal lines ("+++", "---") give an empty string, as
// does "<... read resumed>", so a call split in two counts once, by its first half.
std::string strace_call(const std::string& line) {
  std::size_t p = 0;
  while (p < line.size() && (std::isdigit(static_cast<unsigned char>(line[p])) || line[p] == ' '))
    ++p;
  std::string call = line.substr(p);
  if (call.empty() || call[0] == '+' || call[0] == '-' || call.rfind("<...", 0) == 0) return {};
  return call;
}

void Calls::add(const std::string& call) {
  const std::string name = call.substr(0, call.find('('));
  ++total;
  // A linear search keeps names in order of first appearance.
  for (auto& [n, count] : by_name)
    if (n == name) {
      ++count;
      return;
    }
  by_name.emplace_back(name, 1);
}

// Two openat and one read give "3 (2 openat, 1 read)".
std::string Calls::text() const {
  std::string s = std::to_string(total) + " (";
  for (std::size_t i = 0; i < by_name.size(); ++i)
    s += (i ? ", " : "") + std::to_string(by_name[i].second) + " " + by_name[i].first;
  return s + ")";
}
