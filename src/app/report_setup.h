#pragma once
// What --check and --json share before they look at the board: the node
// count, sysop.cfg read as the monitor reads it, and the words for a node's
// state.

#include <cstdint>

#include "app/command_line.h"

// The node count, 1 to 4, converted as the monitor converts it; 0 after a
// line on standard error that says why there is none.
int report_node_count(const CommandLine& line, const char* option);

// Reads sysop.cfg and builds the watched names. When it cannot be opened,
// its messages go to message_fd, nothing is waited for and the program ends
// with status 1.
void report_read_config(int message_fd);

// "ready", "in use" or "off-hook".
const char* state_word(std::int16_t state);
