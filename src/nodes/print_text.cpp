#include "nodes/print_text.h"

#include <cstring>
#include <string_view>

#include "config/decimal.h"
#include "config/file_lookup.h"
#include "config/read_config.h"
#include "layout/screen_map.h"
#include "nodes/node_tables.h"
#include "nodes/time_left.h"
#include "shell/console/console.h"

namespace {

// Door files are a few hundred bytes; a runaway one is read no further.
constexpr std::size_t dorinfo_read_limit = 64 * 1024;

// Door file lines (from 0) that the panel shows.
constexpr int first_name_slot = 6;
constexpr int last_name_slot = 7;
constexpr int location_slot = 8;
constexpr int security_slot = 10;
constexpr int minutes_slot = 11;

std::string_view slot_text(const dorinfo_lines& lines, int slot) {
  const auto& s = lines.info[slot];
  return std::string_view(s.data(), strnlen(s.data(), s.size()));
}

// Reads the door file into the node's line store from slot 0; slots past the
// last line read keep what they held. False when the file did not open.
bool read_dorinfo(int n) {
  TextFile file = open_watched(bbs_line_user[n].dorinfo, dorinfo_read_limit);
  if (!file.is_open()) return false;
  dorinfo_lines& lines = dorinfo_of(n);
  for (auto& slot : lines.info)
    if (!file.read_line(slot.data(), slot.size())) break;
  return true;
}

void blank(int x, int y, int width) {
  gotoxy(x, y);
  cprintf("%*s", width, "");
}

// Moves to a field of the panel whose origin is x, y; dx_more is added to
// the field's own column offset.
void go_to_field(int x, int y, panel_field f, int dx_more = 0) {
  gotoxy(x + field_places[f].dx + dx_more, y + field_places[f].dy);
}

void show_caller(int x, int y, int n) {
  const dorinfo_lines& lines = dorinfo_of(n);
  panel_cover& last = panel_covers[n - 1];
  panel_cover now{};
  const std::string_view first = slot_text(lines, first_name_slot);

  go_to_field(x, y, first_name);
  textcolor(15);
  cputtext(first, &now.field[first_name]);
  // One column, never written, between first and last name.
  go_to_field(x, y, last_name, static_cast<int>(first.size()));
  cputtext(slot_text(lines, last_name_slot), &now.field[last_name]);
  go_to_field(x, y, security_level);
  cputtext(slot_text(lines, security_slot), &now.field[security_level]);
  go_to_field(x, y, location);
  cputtext(slot_text(lines, location_slot), &now.field[location]);
  go_to_field(x, y, minutes_left);
  user_time[n - 1].user_minutes = decimal_low16(lines.info[minutes_slot].data());
  time_left(user_time[n - 1].user_minutes, n, &now.field[minutes_left]);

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
