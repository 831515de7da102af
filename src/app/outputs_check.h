#pragma once
// --check's report of how the outputs of a running (or stopped) monitor have
// fared, as its status file (--status-file) tells: each output's lost lines
// and failed writes.

#include <string>
#include <vector>

#include "app/command_line.h"

// The section, empty without --status-file; each loss is added to warnings.
std::string outputs_check_section(const CommandLine& line, std::vector<std::string>& warnings);

// The status file's text, read without waiting: only a regular file, and at
// most 4 MiB of it; empty when there is none or it cannot be read.
std::string read_status_document(const std::string& path);
