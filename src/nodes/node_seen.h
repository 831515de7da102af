#pragma once
// What one pass saw of a node: its state from the semaphores and, for a node
// in use whose door file was read whole, the caller that file names. Plain
// values, for the panel, the report modes and the session tracker alike.

#include <optional>
#include <string>

#include "boards/node_state.h"

// The caller lines of a door file. Text is as the file has it, in the PC's
// character set, without the line feed; the numbers are taken as the panel's
// countdown takes them.
struct CallerRecord {
  std::string first_name;
  std::string last_name;
  std::string location;
  int security_level = 0;
  int minutes_left = 0;
  bool operator==(const CallerRecord&) const = default;
};

// The same caller: another first or last name is someone else, whatever the
// other lines say.
inline bool same_caller(const CallerRecord& a, const CallerRecord& b) {
  return a.first_name == b.first_name && a.last_name == b.last_name;
}

// The first name, then the last name when there is one, a blank between.
inline std::string caller_name(const CallerRecord& caller) {
  return caller.last_name.empty() ? caller.first_name : caller.first_name + " " + caller.last_name;
}

struct NodeSeen {
  int node = 0;  // 1 to max_nodes
  NodeState state = NodeState::off_hook;
  std::optional<CallerRecord> caller;  // only when in use and the door file was read
  bool operator==(const NodeSeen&) const = default;
};
