#pragma once
// "sysop.cfg" and the names of the watched files built from it: for each node
// a ready semaphore and a busy semaphore in the directory on line 1, and the
// door file in the node's own directory (lines 2-5): "dorinfo1.def", or, where
// the board names its door files by node, "dorinfo2.def" for node 2 and so on.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

constexpr int config_slots = 6;
// Far beyond any real configuration; a runaway file is read no further.
constexpr std::size_t config_read_limit = 1 << 20;

struct config_line {
  std::string paths;  // the line as read, with its line feed when it had one
};
struct ready_name {
  std::string ready;
};
struct busy_name {
  std::string busy;
};
struct dorinfo_name {
  std::string dorinfo;  // ".../dorinfo1.def", the name every board can write
  std::string by_node;  // ".../dorinfoN.def" for node N, read when there is no dorinfo1.def
};

extern std::array<config_line, config_slots> config;
extern std::array<ready_name, config_slots> bbs_line_ready;   // by node number - 1
extern std::array<busy_name, config_slots> bbs_line_busy;     // by node number - 1
extern std::array<dorinfo_name, config_slots> bbs_line_user;  // by node number

// Reads "sysop.cfg" from the current directory and builds the names; when it
// cannot be opened, tells the sysop so and ends the program.
void read_config();
void reset_config_tables();

// The directory a sysop.cfg line names: the line without the line feed that
// ends it.
std::string_view directory_of(const config_line& line);
