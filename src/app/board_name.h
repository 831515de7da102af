#pragma once
// The board's name, as the broker's topics and the metrics' board label
// carry it: --board-name's, or else the host's.

#include <string>

#include "app/command_line.h"

std::string board_name(const CommandLine& line);
