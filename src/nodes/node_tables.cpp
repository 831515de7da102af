/*
 * Holds the storage the panel and countdown code share, indexed by node number less one, and
 * empties it all together. Door file lines are the exception: a switch on the node number itself
 * finds them.
 */
#include "nodes/node_tables.h"

#include <algorithm>

#include "nodes/caller_bell.h"

std::int16_t MAX_NODES = 0;
std::array<std::int16_t, max_watched_nodes> user_flag{};
std::array<std::int16_t, max_watched_nodes> time_flag{};
dorinfo_lines node_1_dorinfo{}, node_2_dorinfo{}, node_3_dorinfo{}, node_4_dorinfo{};
std::array<user_time_entry, max_watched_nodes> user_time{};
std::array<latched_caller, max_watched_nodes> latched_for{};
std::array<end_time, max_watched_nodes> actual{};
std::array<panel_cover, max_watched_nodes> panel_covers{};

// Any number outside 2 to 4 yields node 1's lines, so callers check the range first.
dorinfo_lines& dorinfo_of(int node) {
  switch (node) {
    case 2:
      return node_2_dorinfo;
    case 3:
      return node_3_dorinfo;
    case 4:
      return node_4_dorinfo;
    default:
      return node_1_dorinfo;
  }
}

int watched_nodes() { return std::clamp<int>(MAX_NODES, 0, max_watched_nodes); }

void reset_node_tables() {
  MAX_NODES = 0;
  user_flag.fill(0);
  time_flag.fill(0);
  for (int n = 1; n <= max_watched_nodes; ++n) dorinfo_of(n) = dorinfo_lines{};
  user_time.fill({});
  latched_for.fill({});
  actual.fill({});
  panel_covers.fill({});
  caller_bell = false;
}
