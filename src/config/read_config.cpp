#include "config/read_config.h"

#include "config/text_file.h"

namespace {

// The longest path the system opens; of a longer line only this much is
// kept (the names built from it are too long to open all the same).
constexpr std::size_t config_line_limit = 4096;

// Reads the lines that name the semaphores and the nodes: always
// config_lines (empty where the file ends sooner), then those after them up
// to max_config_lines, except empty lines that end the file, which an
// editor leaves and which name no node.
template <typename Line, typename Text>
std::vector<Line> read_lines(TextFile& file, Text text) {
  std::vector<Line> lines(config_lines);
  std::size_t k = 0;
  for (; k < lines.size(); ++k)
    if (!file.read_line(text(lines[k]), config_line_limit)) return lines;
  std::size_t named = lines.size();
  for (; k < static_cast<std::size_t>(max_config_lines); ++k) {
    Line line;
    if (!file.read_line(text(line), config_line_limit)) break;
    const std::string& read = text(line);
    const bool empty = read.find_first_not_of("\r\n") == std::string::npos;
    lines.push_back(std::move(line));
    if (!empty) named = lines.size();
  }
  lines.resize(named);
  return lines;
}

}  // namespace

std::string_view directory_of(const ConfigLine& line) {
  std::string_view d = line.paths;
  if (!d.empty() && d.back() == '\n') d.remove_suffix(1);
  return d;
}

namespace {

// sysop.cfg in board_dir, or in the current directory when that is empty.
std::string config_path(const std::string& board_dir) {
  if (board_dir.empty()) return "sysop.cfg";
  return board_dir.back() == '/' ? board_dir + "sysop.cfg" : board_dir + "/sysop.cfg";
}

// A directory a line names, taken from board_dir when it is relative, as it
// is taken from the current directory when sysop.cfg is read from there.
std::string in_board_dir(std::string_view directory, const std::string& board_dir) {
  if (board_dir.empty() || (!directory.empty() && directory.front() == '/'))
    return std::string(directory);
  return (board_dir.back() == '/' ? board_dir : board_dir + "/") + std::string(directory);
}

}  // namespace

std::vector<std::string> config_lines_as_written(const std::string& board_dir) {
  TextFile file = TextFile::open(config_path(board_dir), config_read_limit);
  file.keep_carriage_returns();
  return read_lines<std::string>(file, [](std::string& s) -> std::string& { return s; });
}

std::array<const char*, 4> config_error_lines(ConfigError error) {
  switch (error) {
    case ConfigError::cannot_open:
      break;
  }
  return {"\nCan't locate the sysop.cfg file...\n", "Please make sure it is in this directory!\n",
          "If you need more help, consult the docs.\n", "Press any key to exit....\n"};
}

std::variant<Config, ConfigError> read_config(DoorNames door_names, const std::string& board_dir) {
  TextFile file = TextFile::open(config_path(board_dir), config_read_limit);
  if (!file.is_open()) return ConfigError::cannot_open;
  Config config;
  config.door_names = door_names;
  // One line is one directory however long it is; the lines after those
  // used are not read.
  config.lines =
      read_lines<ConfigLine>(file, [](ConfigLine& l) -> std::string& { return l.paths; });
  // A file that failed partway is no more use than one that does not open:
  // its last lines could be anything.
  if (file.read_error() != 0) return ConfigError::cannot_open;

  const std::string semaphores = in_board_dir(directory_of(config.lines[0]), board_dir);
  for (int node = 1; node < static_cast<int>(config.lines.size()); ++node) {
    const std::string number = std::to_string(node);
    const std::string directory =
        in_board_dir(directory_of(config.lines[static_cast<std::size_t>(node)]), board_dir);
    const DoorFileName own = door_file_of_node(node, door_names);
    NodeFiles& files = config.nodes.emplace_back();
    files.ready = semaphores + "raready." + number;
    files.busy = semaphores + "rabusy." + number;
    files.door_file = directory + "dorinfo1.def";
    files.by_node = directory + own.name;
    if (own.case_kept) files.by_node_case_kept = directory.size() + *own.case_kept;
  }
  return config;
}
