#pragma once
// The node watch's tables: how many nodes are watched, what each node was
// last seen doing, its caller's door file lines, and its countdown.

#include <array>
#include <cstdint>

#include "console/console.h"
#include "layout/screen_map.h"

constexpr std::int16_t NODE_UNCHECKED = 0;
constexpr std::int16_t NODE_READY = 1;
constexpr std::int16_t NODE_IN_USE = 2;
constexpr std::int16_t NODE_OFF_HOOK = 3;

constexpr int max_watched_nodes = layout_nodes;
constexpr int dorinfo_slots = 12;
constexpr int slot_size = 50;  // 49 characters and a terminating zero

extern std::int16_t MAX_NODES;
extern std::array<std::int16_t, max_watched_nodes> user_flag;  // by node number - 1
extern std::array<std::int16_t, max_watched_nodes> time_flag;  // 1: end time latched

struct dorinfo_lines {
  std::array<std::array<char, slot_size>, dorinfo_slots> info;
};
extern dorinfo_lines node_1_dorinfo, node_2_dorinfo, node_3_dorinfo, node_4_dorinfo;
dorinfo_lines& dorinfo_of(int node);  // node 1 to 4

struct user_time_entry {
  std::int16_t user_hours;
  std::int16_t user_minutes;  // minutes left, as the door file gave them
};
extern std::array<user_time_entry, max_watched_nodes> user_time;

// The caller's name (lines 7 and 8 of the door file, as read) that the time
// latch was set for: another name there means another caller.
struct latched_caller {
  std::array<char, slot_size> first_name;
  std::array<char, slot_size> last_name;
};
extern std::array<latched_caller, max_watched_nodes> latched_for;

struct end_time {
  std::int64_t minutes;  // minute since the epoch at which the caller's time runs out
  std::int16_t hours;
};
extern std::array<end_time, max_watched_nodes> actual;

// Where each caller panel field was last drawn, so that a shorter text
// written over it, or the node going off-hook, leaves nothing behind.
struct panel_cover {
  std::array<TextCover, panel_fields> field;
};
extern std::array<panel_cover, max_watched_nodes> panel_covers;

// How many nodes the loops visit: MAX_NODES, never beyond the tables.
int watched_nodes();

void reset_node_tables();
