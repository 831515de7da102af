#pragma once
// What the monitor knows about the board: the configuration, the file
// lookup's view of the watched directories, and for each node what it was
// last seen doing, its door file's lines, its countdown and where its panel
// was drawn. One value, passed to the scan and the drawing.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/file_lookup.h"
#include "config/read_config.h"
#include "console/console.h"
#include "layout/screen_map.h"
#include "nodes/door_file.h"
#include "nodes/node_seen.h"

// The countdown of the caller's minutes: the minute their time runs out,
// fixed when the caller is first seen, and the caller's name (the door file's
// first and last name lines, as read) it was fixed for: another name there
// means another caller.
struct CountdownLatch {
  bool set = false;
  std::int64_t end_minute = 0;  // minute since the epoch
  DoorFileSlot first_name{};
  DoorFileSlot last_name{};
};

// Where each caller panel field was last drawn, so that a shorter text
// written over it, or the node going off-hook, leaves nothing behind.
struct PanelCover {
  std::array<TextCover, panel_fields> field;
};

struct NodeWatch {
  std::optional<NodeState> state;  // none before the first scan
  DoorFileLines door_file;
  CountdownLatch latch;
  PanelCover cover;
  // The caller this pass read: only for a node in use whose door file opened.
  std::optional<CallerRecord> caller;
};

struct Board {
  Config config;
  int nodes = 0;  // nodes 1 to this many are watched
  FileLookup lookup;
  std::array<NodeWatch, max_nodes> watches;

  NodeWatch& watch(int node) { return watches[node - 1]; }
  const NodeWatch& watch(int node) const { return watches[node - 1]; }
  const NodeFiles& files_of(int node) const { return config.files_of(node); }
};

// A board of nodes 1 to nodes (0 to max_nodes kept) watching config's files.
Board make_board(Config config, int nodes);

// What the last pass saw of each watched node, node 1 first.
std::vector<NodeSeen> seen_by_pass(const Board& board);
