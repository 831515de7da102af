#include "config/read_config.h"

#include "config/text_file.h"

namespace {

// The longest path the system opens; of a longer line only this much is
// kept (the names built from it are too long to open all the same).
constexpr std::size_t config_line_limit = 4096;

}  // namespace

std::string_view directory_of(const ConfigLine& line) {
  std::string_view d = line.paths;
  if (!d.empty() && d.back() == '\n') d.remove_suffix(1);
  return d;
}

std::array<std::string, config_lines> config_lines_as_written() {
  std::array<std::string, config_lines> lines;
  TextFile file = TextFile::open("sysop.cfg", config_read_limit);
  file.keep_carriage_returns();
  for (std::string& line : lines)
    if (!file.read_line(line, config_line_limit)) break;
  return lines;
}

std::array<const char*, 4> config_error_lines(ConfigError error) {
  switch (error) {
    case ConfigError::cannot_open:
      break;
  }
  return {"\nCan't locate the sysop.cfg file...\n", "Please make sure it is in this directory!\n",
          "If you need more help, consult the docs.\n", "Press any key to exit....\n"};
}

std::variant<Config, ConfigError> read_config() {
  TextFile file = TextFile::open("sysop.cfg", config_read_limit);
  if (!file.is_open()) return ConfigError::cannot_open;
  Config config;
  // One line is one directory however long it is; the lines after those
  // used are not read.
  for (ConfigLine& line : config.lines)
    if (!file.read_line(line.paths, config_line_limit)) break;
  // A file that failed partway is no more use than one that does not open:
  // its last lines could be anything.
  if (file.read_error() != 0) return ConfigError::cannot_open;

  const std::string semaphores(directory_of(config.lines[0]));
  for (int node = 1; node <= max_nodes; ++node) {
    const std::string number = std::to_string(node);
    const std::string directory(directory_of(config.lines[node]));
    NodeFiles& files = config.nodes[node - 1];
    files.ready = semaphores + "raready." + number;
    files.busy = semaphores + "rabusy." + number;
    files.door_file = directory + "dorinfo1.def";
    files.by_node = directory + "dorinfo" + number + ".def";
  }
  return config;
}
