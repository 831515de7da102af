#pragma once
// Outputs that would destroy each other or the screen, refused before
// anything starts: two of --events, --log and --status-file naming one file
// (the status file would replace the log, or every call be logged twice),
// and, for the monitor, an output that is the terminal being drawn on.

#include <sys/stat.h>

#include <string>

#include "app/command_line.h"

// Why two of the outputs are one file, or empty. Paths are compared
// resolved (symbolic links followed, "." and ".." taken out), and files
// that exist by device and inode as well, so that a hard link or a second
// name for a directory is caught too; --events=- is standard output, as it
// is now.
std::string outputs_sharing_a_file(const CommandLine& line);

// Whether the file st describes is the terminal open on drawn_fd: the same
// device, or /dev/tty while that terminal is our controlling one.
bool is_drawn_terminal(const struct stat& st, int drawn_fd);

// Why an output is the terminal drawn on drawn_fd, or empty.
std::string output_on_the_terminal(const CommandLine& line, int drawn_fd);
