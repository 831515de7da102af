#pragma once
// --headless: the monitor's passes every two seconds with no screen and no
// keys, for the events alone. It needs no terminal and no TERM, and never
// reads standard input. SIGTERM and SIGINT end it after the stop events;
// SIGHUP reopens the events file.

#include "app/command_line.h"

// Runs until SIGTERM or SIGINT and returns the exit status: 0 then, 1 when
// the count, sysop.cfg or the events file keep it from starting (one line on
// standard error says why).
int run_headless(const CommandLine& line);
