#pragma once
// "sysop.cfg" and the names of the watched files built from it: for each node
// a ready semaphore and a busy semaphore in the directory on line 1, and the
// door file in the node's own directory (lines 2-5): "dorinfo1.def", or, where
// the board names its door files by node, "dorinfo2.def" for node 2 and so on.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "layout/screen_map.h"

// The semaphores' directory, then one directory a node; lines after the
// fifth are ignored.
constexpr int config_lines = 1 + max_nodes;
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
};

struct Config {
  std::array<ConfigLine, config_lines> lines;  // empty where the file has no such line
  std::array<NodeFiles, max_nodes> nodes;      // node 1 first
  const NodeFiles& files_of(int node) const { return nodes[node - 1]; }
};

// Why there is no configuration.
enum class ConfigError {
  cannot_open,  // no "sysop.cfg" in the current directory, or it does not open or read
};

// Reads "sysop.cfg" from the current directory and builds the names.
std::variant<Config, ConfigError> read_config();

// The first lines of "sysop.cfg" as written, carriage returns and all, each
// with its line feed when it has one: what the lines of read_config were
// read from, for showing characters that cannot be seen. Empty where there
// is no such line or the file cannot be read.
std::array<std::string, config_lines> config_lines_as_written();

// What to tell the sysop about a configuration that could not be read, one
// line a string, as the monitor shows it before it waits for a key.
std::array<const char*, 4> config_error_lines(ConfigError error);

// The directory a sysop.cfg line names: the line without the line feed that
// ends it.
std::string_view directory_of(const ConfigLine& line);
