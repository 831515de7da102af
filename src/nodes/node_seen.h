#pragma once
// What one pass saw of a node: its state from the semaphores and, for a node
// in use whose door file was read whole, the caller that file names. Plain
// values, for the panel, the report modes and the session tracker alike.

#include <optional>
#include <string>
#include <utility>

#include "boards/board_source.h"

// The caller a node's board names: for the semaphore board, the caller lines
// of its door file, as the file has them, in the PC's character set, without
// the line feed, the numbers taken as the panel's countdown takes them; for
// the other boards, what their own files hold, each field known or not.
using CallerRecord = BoardCaller;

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
  NodeSeen() = default;
  NodeSeen(int node_number, NodeState node_state, std::optional<CallerRecord> node_caller = {},
           std::string board_word = {})
      : node(node_number),
        state(node_state),
        caller(std::move(node_caller)),
        word(std::move(board_word)) {}

  int node = 0;  // 1 to max_nodes
  NodeState state = NodeState::off_hook;
  std::optional<CallerRecord> caller;  // only when in use and the board names the caller
  // The board's own word for what the node is doing, in the PC's character
  // set; empty for the semaphore board, which has none.
  std::string word;
  bool operator==(const NodeSeen&) const = default;
};
