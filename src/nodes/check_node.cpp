#include "nodes/check_node.h"

#include "config/file_lookup.h"
#include "config/read_config.h"
#include "console/console.h"
#include "layout/screen_map.h"
#include "nodes/caller_bell.h"
#include "nodes/node_tables.h"

namespace {

void draw_label(int i, int colour, const char* label) {
  const ScreenPos at = node_places[i].label;
  gotoxy(at.x, at.y);
  textcolor(colour);
  textbackground(15);
  cprintf("%s", label);
}

}  // namespace

void check_node() {
  lookup_new_pass();
  const int nodes = watched_nodes();
  for (int i = 0; i < nodes; ++i) {
    // What the last pass saw; unchecked in the first, whose callers are
    // already on line rather than new.
    const std::int16_t before = user_flag[i];
    user_flag[i] = NODE_UNCHECKED;
    if (file_present(bbs_line_ready[i].ready)) {
      draw_label(i, 0, " READY! ");
      user_flag[i] = NODE_READY;
    }
    if (file_present(bbs_line_busy[i].busy)) {
      draw_label(i, 0, " IN USE ");
      user_flag[i] = NODE_IN_USE;
    }
    // A board goes from in use to ready between callers: the next caller's
    // minutes must be taken afresh.
    if (user_flag[i] == NODE_READY) time_flag[i] = 0;
    if (user_flag[i] == NODE_IN_USE && (before == NODE_READY || before == NODE_OFF_HOOK))
      ring_for_new_caller();
  }
  for (int i = 0; i < nodes; ++i) {
    if (user_flag[i] != NODE_UNCHECKED) continue;
    time_flag[i] = 0;
    draw_label(i, 128, "OFF-HOOK");
    user_flag[i] = NODE_OFF_HOOK;
  }
}

std::int16_t semaphore_state(int node) {
  if (node < 1 || node > max_watched_nodes) return NODE_OFF_HOOK;
  // The same tests in the same order as the scan.
  std::int16_t state = NODE_OFF_HOOK;
  if (file_present(bbs_line_ready[node - 1].ready)) state = NODE_READY;
  if (file_present(bbs_line_busy[node - 1].busy)) state = NODE_IN_USE;
  return state;
}
