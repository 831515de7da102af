#pragma once
// Files made to cost the program time or memory, which the end-to-end tests
// and the benchmarks both use: screen files that only scroll, only erase or
// are random bytes, and sysop.cfg files of huge lines.

#include <string>
#include <vector>

struct HostileFile {
  const char* name;
  std::string (*contents)();
};

// Screen files of 8 MiB, every byte of them before any byte 26.
const std::vector<HostileFile>& hostile_screen_files();
// sysop.cfg files of a megabyte or more.
const std::vector<HostileFile>& hostile_config_files();
