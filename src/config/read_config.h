#pragma once
// "sysop.cfg" and the names of the watched files built from it: for each node
// a ready semaphore and a busy semaphore in the directory on line 1, and the
// door file in the node's own directory (line 2 for node 1, line 3 for node
// 2, and so on): "dorinfo1.def", or, where the board names its door files by
// node, "dorinfo2.def" for node 2 and so on.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/door_names.h"
#include "layout/screen_map.h"

// The semaphores' directory, then the directories of the four nodes every
// sysop.cfg names, whether it has those lines or not.
constexpr int config_lines = 1 + panel_nodes;
// Lines after these name nodes 5, 6, ... up to the board's limit; the lines
// after that are ignored.
constexpr int max_config_lines = 1 + max_nodes;
// Far beyond any real configuration; a runaway file is read no further.
constexpr std::size_t config_read_limit = 1 << 20;

struct ConfigLine {
  std::string paths;  // the line as read, with its line feed when it had one
};

// The files watched for one node.
struct NodeFiles {
  std::string ready;
  std::string busy;
  std::string door_file;  // ".../dorinfo1.def", the name every board can write
  std::string by_node;    // ".../dorinfoN.def" for node N, read when there is no dorinfo1.def
  // Where in by_node a character stands whose case tells one node from
  // another (ENiGMA's "DORINFOa.DEF" is node 11): it is matched as written,
  // the rest of the name in any case.
  std::optional<std::size_t> by_node_case_kept;
};

struct Config {
  // At least config_lines, empty where the file has no such line; a line
  // more for each node after the fourth that the file names.
  std::vector<ConfigLine> lines;
  std::vector<NodeFiles> nodes;  // node 1 first, one for each line after the first
  DoorNames door_names = DoorNames::hex;
  const NodeFiles& files_of(int node) const { return nodes[static_cast<std::size_t>(node - 1)]; }
  // How many nodes the file names: 4 for a file of five lines or fewer.
  int named_nodes() const { return static_cast<int>(nodes.size()); }
};

// Why there is no configuration.
enum class ConfigError {
  cannot_open,  // no "sysop.cfg" in the current directory, or it does not open or read
};

// Reads "sysop.cfg" from the current directory and builds the names, the
// door files named by node as door_names has them.
// With board_dir, sysop.cfg is read from there, and the directories its
// lines name that are not absolute are taken from there too.
std::variant<Config, ConfigError> read_config(DoorNames door_names = DoorNames::hex,
                                              const std::string& board_dir = "");

// The lines of "sysop.cfg" that read_config keeps, as written, carriage
// returns and all, each with its line feed when it has one: what the lines
// of read_config were read from, for showing characters that cannot be
// seen. Empty where there is no such line or the file cannot be read; at
// least config_lines of them.
std::vector<std::string> config_lines_as_written(const std::string& board_dir = "");

// What to tell the sysop about a configuration that could not be read, one
// line a string, as the monitor shows it before it waits for a key.
std::array<const char*, 4> config_error_lines(ConfigError error);

// The directory a sysop.cfg line names: the line without the line feed that
// ends it.
std::string_view directory_of(const ConfigLine& line);
