#pragma once
// What --check, --json and --headless share before they look at the board:
// the node count, and sysop.cfg read as the monitor reads it.

#include <optional>

#include "app/command_line.h"
#include "nodes/board.h"

// The node count, 1 to limit, converted as the monitor converts it; 0 after
// a line on standard error that says why there is none.
int report_node_count(const CommandLine& line, const char* option, int limit);

// How a mode that waits for no key tells of a sysop.cfg it cannot read: in
// the monitor's own lines (on the descriptor given), or in one line on
// standard error that a journal keeps whole, as a service needs.
enum class MissingConfig { monitor_lines, one_line };

// The board of the command line's nodes, on sysop.cfg as the monitor reads
// it. Without one, says why on standard error (no count, or one past the
// nodes sysop.cfg names) or, for sysop.cfg, as `missing` says (on
// message_fd for the monitor's lines), without waiting for a key.
std::optional<Board> report_board(const CommandLine& line, const char* option, int message_fd,
                                  MissingConfig missing = MissingConfig::monitor_lines);
