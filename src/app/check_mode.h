#pragma once
// --check: what the monitor would watch and what is there now, in plain text
// for the sysop, with warnings about sysop.cfg.

#include "app/command_line.h"

// Prints the report; 0 without warnings, 1 with any or when it cannot run.
int run_check(const CommandLine& line);
