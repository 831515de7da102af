/*
 * Keeps a board's state entirely in files under the public TempDir; nothing here remembers what a
 * node was last set to. The constructor makes four nodes' directories and a matching
 * configuration. A larger board needs two further steps: make_node_dirs, and write_config with the
 * lines of config_lines_for. Semaphores are empty files, told apart by name alone.
 */
#include "tests/support/board_files.h"

#include <algorithm>

BoardFiles::BoardFiles() {
  dir.mkdir("sem");
  for (int n = 1; n <= 4; ++n) dir.mkdir("n" + std::to_string(n));
  write_config(config_lines);
}

std::string BoardFiles::config_lines_for(int nodes) {
  std::string lines = "sem/\n";
  for (int n = 1; n <= std::max(nodes, 4); ++n) lines += "n" + std::to_string(n) + "/\n";
  return lines;
}

void BoardFiles::make_node_dirs(int nodes) const {
  for (int n = 5; n <= nodes; ++n) dir.mkdir("n" + std::to_string(n));
}

void BoardFiles::write_config(std::string_view lines) const { dir.write("sysop.cfg", lines); }

void BoardFiles::write_absolute_config(std::string_view relative_lines) const {
  std::string cfg;
  std::size_t start = 0;
  while (start < relative_lines.size()) {
    std::size_t end = relative_lines.find('\n', start);
    // A last line without a line feed still counts, and gets one in the file.
    if (end == std::string_view::npos) end = relative_lines.size();
    cfg += dir / relative_lines.substr(start, end - start) + "\n";
    start = end + 1;
  }
  write_config(cfg);
}

void BoardFiles::set(int node, char state, bool upper) const {
  // Ready, then busy, in lower and in upper case.
  const char* const names[2][2] = {{"raready.", "rabusy."}, {"RAREADY.", "RABUSY."}};
  const bool wanted[2] = {state == 'r' || state == 'B', state == 'b' || state == 'B'};
  const auto path = [&](bool in_upper, int which) {
    return std::string("sem/") + names[in_upper][which] + std::to_string(node);
  };
  for (int which : {0, 1})
    if (wanted[which]) dir.write(path(upper, which), "");
  // Clearing covers both cases, so a call with the other case leaves nothing behind: set(2, 'b',
  // true) writes RABUSY.2, then removes raready.2, rabusy.2 and RAREADY.2.
  for (bool in_upper : {false, true})
    for (int which : {0, 1})
      if (!wanted[which] || in_upper != upper) dir.remove(path(in_upper, which));
}

void BoardFiles::set_all(char state, bool upper) const {
  for (int n = 1; n <= 4; ++n) set(n, state, upper);
}

void BoardFiles::door_file(int node, std::string_view contents, std::string_view name) const {
  dir.write("n" + std::to_string(node) + "/" + std::string(name), contents);
}
