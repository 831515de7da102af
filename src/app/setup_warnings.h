#pragma once
// What --check and --json warn about, the same list for both: sysop.cfg lines
// that name no usable directory (or one that cannot be read), each shown with
// the characters a sysop cannot see and with a hint where it is a DOS path,
// watched files that are there but cannot be read, and door files of the
// last scan that could not be read whole.

#include <string>
#include <string_view>
#include <vector>

#include "nodes/board.h"

// The board's warnings; as_written holds sysop.cfg's lines as the file has
// them (config_lines_as_written), for showing what text mode hides.
std::vector<std::string> setup_warnings(Board& board, const std::vector<std::string>& as_written);

// What node's state cannot be told from because it is there but cannot be
// read: the semaphores' directory or the node's own, or a watched file.
std::vector<std::string> unreadable_paths(Board& board, int node);

// A sysop.cfg line shown so that every character can be seen: blanks at its
// end, tabs, carriage returns that end no line, byte-order marks and no-break
// spaces as visible marks, the rest as path_text shows it. what gets a name
// for each kind of mark used, in the order first met.
std::string visible_line(std::string_view line, std::vector<std::string>* what = nullptr);

// What kept node's door file from being read whole in the last scan, or
// nothing.
std::string door_file_problem(Board& board, int node);
