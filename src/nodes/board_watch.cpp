#include "nodes/board_watch.h"

#include <utility>
#include <vector>

#include "nodes/scan.h"

namespace {

bool told_of(const std::vector<bool>& changed, WatchId id) {
  return id >= 0 && static_cast<std::size_t>(id) < changed.size() && changed[id];
}

// Read again at every pass until it is read whole.
bool unsettled(const NodeWatch& w) {
  if (!w.state) return true;  // never read
  // Read short or with an error, it is not the file as the board left it.
  return w.door_read.how == DoorFileRead::incomplete || w.door_read.how == DoorFileRead::failed;
}

bool changed_node(const std::vector<bool>& changed, const NodeWatch& w) {
  if (unsettled(w)) return true;
  const NodeFileIds& ids = w.told;
  for (const WatchId other : ids.others)
    if (told_of(changed, other)) return true;
  return told_of(changed, ids.ready) || told_of(changed, ids.busy) ||
         told_of(changed, ids.door_file) || told_of(changed, ids.by_node);
}

// A board with a source is read whole, by one look, when any of its
// directories changed, or when the last look could not read its files whole.
void scan_source_changes(Board& board, const std::vector<bool>& changed) {
  bool any = !board.source_warnings.empty();
  for (int node = 1; node <= board.nodes && !any; ++node) any = !board.watch(node).state;
  for (const WatchId id : board.source_told) any = any || told_of(changed, id);
  if (any) read_states(board);
}

}  // namespace

void watch_board(Board& board, DirectoryWatch::Options options) {
  DirectoryWatch watch(std::move(options));
  if (board.source) {
    for (const std::string& dir : board.source->directories())
      board.source_told.push_back(watch.watch_directory(dir));
    board.told.emplace(std::move(watch));
    return;
  }
  for (int node = 1; node <= board.nodes; ++node) {
    const NodeFiles& files = board.files_of(node);
    NodeFileIds& ids = board.watch(node).told;
    ids.ready = watch.watch_file(files.ready);
    ids.busy = watch.watch_file(files.busy);
    ids.door_file = watch.watch_file(files.door_file);
    ids.by_node = watch.watch_file(files.by_node);
    for (const DoorFormatInfo& f : door_formats())
      ids.others.push_back(watch.watch_file(other_door_file(files, f.file_name)));
  }
  board.told.emplace(std::move(watch));
}

void scan_changes(Board& board, DirectoryWatch::Clock::time_point now) {
  if (!board.told) {
    scan_board(board);
    return;
  }
  bool any = false;
  const std::vector<bool> changed = board.told->take(now, &any);
  if (board.source) {
    scan_source_changes(board, changed);
    return;
  }
  // Told of nothing, only the nodes not settled are read again; no other
  // node need be looked at.
  std::vector<int> nodes;
  if (!any) {
    nodes = board.unsettled;
  } else {
    for (int node = 1; node <= board.nodes; ++node)
      if (changed_node(changed, board.watch(node))) nodes.push_back(node);
  }
  // What the changed directories held is looked at afresh, once each: all
  // of them when every node is read (polled, or the minute's look).
  if (nodes.size() == static_cast<std::size_t>(board.nodes)) {
    board.lookup.new_pass();
  } else {
    for (int node : nodes) {
      const NodeFiles& files = board.files_of(node);
      for (const std::string* path : {&files.ready, &files.busy, &files.door_file, &files.by_node})
        board.lookup.forget_directory_of(*path);
    }
  }
  for (int node : nodes) read_state(board, node);
  for (int node : nodes) read_caller(board, node);
  // Every node not settled was among those read.
  board.unsettled.clear();
  for (int node : nodes)
    if (unsettled(board.watch(node))) board.unsettled.push_back(node);
}
