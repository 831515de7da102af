#include "nodes/print_text.h"

#include <string_view>

#include "config/decimal.h"
#include "console/console.h"
#include "layout/screen_map.h"
#include "nodes/caller_bell.h"
#include "nodes/dorinfo.h"
#include "nodes/node_tables.h"
#include "nodes/time_left.h"

namespace {

// Draws text from column x of row y, cut at the panel's right edge, so that
// no caller's text wraps onto another row, over the frame or into the next
// panel. Text whose column is already past the edge is not drawn.
void put_field(int x, int y, int right, std::string_view text, TextCover* cover) {
  if (x > right) return;
  gotoxy(x, y);
  cputtext(text.substr(0, static_cast<std::size_t>(right - x + 1)), cover);
}

void blank(int x, int y, int width) {
  gotoxy(x, y);
  cprintf("%*s", width, "");
}

// The time latch belongs to the caller it was set for. A different name means
// a different caller, one who followed the other between two passes, and so
// a countdown of their own.
void latch_for_caller(int n, const dorinfo_lines& lines) {
  latched_caller& latched = latched_for[n - 1];
  const std::array<char, slot_size>& first = lines.info[first_name_slot];
  const std::array<char, slot_size>& last = lines.info[last_name_slot];
  if (time_flag[n - 1] != 0 && (slot_text(latched.first_name) != slot_text(first) ||
                                slot_text(latched.last_name) != slot_text(last))) {
    time_flag[n - 1] = 0;
    ring_for_new_caller();
  }
  if (time_flag[n - 1] == 0) latched = {first, last};
}

void show_caller(int x, int y, int n) {
  const dorinfo_lines& lines = dorinfo_of(n);
  const int right = places_of(n).panel_right;
  panel_cover& last = panel_covers[n - 1];
  panel_cover now{};
  auto field = [&](panel_field f, std::string_view text, int dx_more = 0) {
    put_field(x + field_places[f].dx + dx_more, y + field_places[f].dy, right, text, &now.field[f]);
  };

  textcolor(15);
  field(first_name, slot_line(lines, first_name_slot));
  // The last name goes after the first name's line, line feed included, so
  // that one column, never written, separates the two.
  field(last_name, slot_line(lines, last_name_slot),
        static_cast<int>(slot_text(lines, first_name_slot).size()));
  field(security_level, slot_line(lines, security_slot));
  field(location, slot_line(lines, location_slot));

  const int minutes_x = x + field_places[minutes_left].dx;
  gotoxy(minutes_x, y + field_places[minutes_left].dy);
  user_time[n - 1].user_minutes = decimal_low16(lines.info[minutes_slot].data());
  latch_for_caller(n, lines);
  time_left(user_time[n - 1].user_minutes, n, &now.field[minutes_left], right - minutes_x + 1);

  // What an earlier caller's longer texts covered beyond the new ones.
  const auto& f = now.field;
  for (const TextCover& old : last.field) blank_uncovered(old, {&f[0], &f[1], &f[2], &f[3], &f[4]});
  last = now;
}

void blank_panel(int x, int y, int n) {
  textcolor(15);
  for (const FieldPlace& f : field_places)
    if (f.off_hook_blank > 0) blank(x + f.dx, y + f.dy, f.off_hook_blank);
  panel_cover& last = panel_covers[n - 1];
  for (TextCover& old : last.field) {
    blank_uncovered(old, {});
    old.clear();
  }
}

}  // namespace

void print_text(int x, int y, int counter) {
  if (counter < 1 || counter > max_watched_nodes) return;
  const int n = counter;
  if (user_flag[n - 1] == NODE_IN_USE) {
    if (read_dorinfo(n)) show_caller(x, y, n);
  } else if (user_flag[n - 1] == NODE_OFF_HOOK) {
    blank_panel(x, y, n);
  }
}

void get_user_info() {
  const int nodes = watched_nodes();
  for (int n = 1; n <= nodes; ++n) {
    const ScreenPos at = places_of(n).panel;
    print_text(at.x, at.y, n);
  }
}
