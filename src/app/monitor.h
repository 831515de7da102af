#pragma once
// The monitor: the node count from the command line, the start-up sequence,
// and the loop with its quit confirmation.

#include "app/command_line.h"
#include "console/console.h"

// Runs the monitor on the console for a command line already parsed, and
// returns the program's exit status once it has put the terminal back: 0
// when the sysop quits, 1 when it cannot start or the terminal is lost.
int run_monitor(const CommandLine& line, Console& console);
