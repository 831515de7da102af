/*
 * Takes the option's name, else the host's, else "localhost".
 */
#include "app/board_name.h"

#include <unistd.h>

#include <climits>

std::string board_name(const CommandLine& line) {
  if (line.board_name) return *line.board_name;
  // The spare last byte stays zero, so a truncated name still ends.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}
