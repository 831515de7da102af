#pragma once
// The program's entry: the node count from the command line, the start-up
// sequence, and the monitor loop with its quit confirmation.

#include "app/command_line.h"

// The monitor on the console's device, for a command line already parsed.
int run_monitor(const CommandLine& line);
// The modes that print and end without the monitor (--help, --check, ...).
int run_plain_mode(const CommandLine& line);

// Parses argv and runs what it asks for: the whole program but for the
// choice of device, which the caller has made.
int nodewatch_main(int argc, char** argv);
