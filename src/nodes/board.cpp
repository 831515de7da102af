#include "nodes/board.h"

#include <algorithm>
#include <utility>

Board make_board(Config config, int nodes) {
  Board board;
  board.config = std::move(config);
  board.nodes = std::clamp(nodes, 0, board.config.named_nodes());
  board.watches.resize(static_cast<std::size_t>(board.nodes));
  for (const NodeFiles& files : board.config.nodes) {
    board.lookup.watch(files.ready);
    board.lookup.watch(files.busy);
  }
  for (const NodeFiles& files : board.config.nodes) {
    board.lookup.watch(files.door_file);
    board.lookup.watch(files.by_node, files.by_node_case_kept);
  }
  return board;
}

std::vector<NodeSeen> seen_by_pass(const Board& board) {
  std::vector<NodeSeen> seen;
  for (int node = 1; node <= board.nodes; ++node) {
    const NodeWatch& w = board.watch(node);
    seen.push_back({node, w.state.value_or(NodeState::off_hook), w.caller, w.word});
  }
  return seen;
}
