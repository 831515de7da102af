#pragma once
// --json: every watched node's state and caller as one JSON document, for
// scripts, chat bots and dashboards.

#include "app/command_line.h"

// Prints the document; 0, or 1 when it cannot (the reason on standard error
// and nothing on standard output).
int run_json(const CommandLine& line);
