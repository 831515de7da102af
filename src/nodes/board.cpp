/*
 * Builds a Board in one of two ways and lists what its nodes were last seen doing. A semaphore
 * board registers its files' paths with the lookup; a board with a source leaves config and lookup
 * empty. Both size watches to the clamped node count, which Board::watch relies on, as it indexes
 * unchecked.
 */
#include "nodes/board.h"

#include <algorithm>
#include <utility>

#include "config/ascii_case.h"

// timespec has no equality of its own, so seconds and nanoseconds are compared one by one.
bool DoorFileStamp::operator==(const DoorFileStamp& o) const {
  return device == o.device && inode == o.inode && size == o.size &&
         modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
         changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

std::string other_door_file(const NodeFiles& files, const char* name) {
  // The slash is kept: /bbs/dorinfo1.def and DOOR.SYS give /bbs/door.sys; without a slash the name
  // stands alone.
  const std::size_t slash = files.door_file.rfind('/');
  return files.door_file.substr(0, slash == std::string::npos ? 0 : slash + 1) +
         ascii_lower(std::string(name));
}

Board make_board(Config config, int nodes, DoorFileChoice door_choice) {
  Board board;
  board.config = std::move(config);
  board.door_choice = door_choice;
  // Asks board.config, since config has been moved from.
  board.nodes = std::clamp(nodes, 0, board.config.named_nodes());
  board.watches.resize(static_cast<std::size_t>(board.nodes));
  // Covers every node config names, even those above board.nodes.
  for (const NodeFiles& files : board.config.nodes) {
    board.lookup.watch(files.ready);
    board.lookup.watch(files.busy);
  }
  for (const NodeFiles& files : board.config.nodes) {
    board.lookup.watch(files.door_file);
    board.lookup.watch(files.by_node, files.by_node_case_kept);
    for (const DoorFormatInfo& f : door_formats())
      board.lookup.watch(other_door_file(files, f.file_name));
  }
  return board;
}

Board make_source_board(std::shared_ptr<BoardSource> source, std::string kind, std::string dir,
                        int nodes) {
  Board board;
  board.nodes = std::clamp(nodes, 0, max_nodes);
  board.watches.resize(static_cast<std::size_t>(board.nodes));
  board.source = std::move(source);
  board.source_kind = std::move(kind);
  board.source_dir = std::move(dir);
  return board;
}

std::vector<NodeSeen> seen_by_pass(const Board& board) {
  std::vector<NodeSeen> seen;
  seen.reserve(static_cast<std::size_t>(board.nodes));
  for (int node = 1; node <= board.nodes; ++node) {
    const NodeWatch& w = board.watch(node);
    // A node not yet scanned is listed as off-hook.
    seen.push_back({node, w.state.value_or(NodeState::off_hook), w.caller, w.word});
  }
  return seen;
}
