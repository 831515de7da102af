#pragma once
// How many nodes a board may be watched with, and what the monitor says of
// a count beyond that. sysop.cfg names four nodes however short it is; with
// lines after the fifth it names one more node a line, up to the program's
// limit.

#include <string>
#include <variant>

#include "config/read_config.h"

// The nodes config names (4 when it names no more, or could not be read),
// at most max_nodes.
int node_limit(const std::variant<Config, ConfigError>& config);

// The first line of the monitor's refusal of a count over limit, before
// "Press ANY key to exit!": for a sysop.cfg of five lines, the very line the
// monitor has always written.
std::string too_many_nodes_message(int limit);
