#include "nodes/panel.h"

#include <cstdint>
#include <string_view>

#include "layout/screen_map.h"
#include "nodes/door_file.h"
#include "nodes/minutes_left.h"

namespace {

// Draws text from column x of row y, cut at the panel's right edge, so that
// no caller's text wraps onto another row, over the frame or into the next
// panel. Text whose column is already past the edge is not drawn.
void put_field(Console& console, int x, int y, int right, std::string_view text, TextCover* cover) {
  if (x > right) return;
  console.gotoxy(x, y);
  console.cputtext(text.substr(0, static_cast<std::size_t>(right - x + 1)), cover);
}

void blank(Console& console, int x, int y, int width) {
  console.gotoxy(x, y);
  console.cprintf("%*s", width, "");
}

void show_caller(Board& board, Console& console, int node) {
  NodeWatch& w = board.watch(node);
  const DoorFileLines& lines = w.door_file;
  const ScreenPos at = places_of(node).panel;
  const int right = places_of(node).panel_right;
  PanelCover now{};
  auto field = [&](panel_field f, std::string_view text, int dx_more = 0) {
    put_field(console, at.x + field_places[f].dx + dx_more, at.y + field_places[f].dy, right, text,
              &now.field[f]);
  };

  console.textcolor(panel_colour);
  field(first_name, slot_line(lines, first_name_slot));
  // The last name goes after the first name's line, line feed included, so
  // that one column, never written, separates the two.
  field(last_name, slot_line(lines, last_name_slot),
        static_cast<int>(slot_text(lines, first_name_slot).size()));
  field(security_level, slot_line(lines, security_slot));
  field(location, slot_line(lines, location_slot));

  const int minutes_x = at.x + field_places[minutes_left].dx;
  console.gotoxy(minutes_x, at.y + field_places[minutes_left].dy);
  latch_for_caller(w);
  draw_minutes_left(console, w.latch, slot_number(lines, minutes_slot), &now.field[minutes_left],
                    right - minutes_x + 1);

  // What an earlier caller's longer texts covered beyond the new ones shows
  // the background again, as on a node that never had a caller.
  const auto& f = now.field;
  for (const TextCover& old : w.cover.field)
    console.restore_uncovered(old, {&f[0], &f[1], &f[2], &f[3], &f[4]}, board.background);
  w.cover = now;
}

// A caller that its board's own files, or a door file other than DORINFO,
// name: each field as the board keeps it, blank where it does not, the
// minutes counting down only where they are known.
void show_caller_fields(Board& board, Console& console, int node) {
  NodeWatch& w = board.watch(node);
  const CallerRecord& caller = *w.caller;
  const ScreenPos at = places_of(node).panel;
  const int right = places_of(node).panel_right;
  PanelCover now{};
  auto field = [&](panel_field f, std::string_view text, int dx_more = 0) {
    put_field(console, at.x + field_places[f].dx + dx_more, at.y + field_places[f].dy, right, text,
              &now.field[f]);
  };

  console.textcolor(panel_colour);
  field(first_name, caller.first_name);
  // One column between the names, as DORINFO's line feed leaves one.
  if (!caller.last_name.empty())
    field(last_name, caller.last_name, static_cast<int>(caller.first_name.size()) + 1);
  if (caller.security_level) field(security_level, std::to_string(*caller.security_level));
  if (caller.location) field(location, *caller.location);

  latch_for_caller(w);
  if (caller.minutes_left) {
    const int minutes_x = at.x + field_places[minutes_left].dx;
    console.gotoxy(minutes_x, at.y + field_places[minutes_left].dy);
    draw_minutes_left(console, w.latch, *caller.minutes_left, &now.field[minutes_left],
                      right - minutes_x + 1);
  }

  const auto& f = now.field;
  for (const TextCover& old : w.cover.field)
    console.restore_uncovered(old, {&f[0], &f[1], &f[2], &f[3], &f[4]}, board.background);
  w.cover = now;
}

void blank_panel(Board& board, Console& console, int node) {
  const ScreenPos at = places_of(node).panel;
  console.textcolor(panel_colour);
  TextCover blanked;
  for (const FieldPlace& f : field_places) {
    if (f.off_hook_blank <= 0) continue;
    blank(console, at.x + f.dx, at.y + f.dy, f.off_hook_blank);
    for (int i = 0; i < f.off_hook_blank; ++i)
      blanked.add(
          {static_cast<std::int8_t>(at.x + f.dx + i), static_cast<std::int8_t>(at.y + f.dy)});
  }
  // Beyond the fixed blanks, a caller's longer texts give the background back.
  for (TextCover& old : board.watch(node).cover.field) {
    console.restore_uncovered(old, {&blanked}, board.background);
    old.clear();
  }
}

}  // namespace

void draw_panel(Board& board, Console& console, int node) {
  if (node < 1 || node > board.nodes || board.nodes > panel_nodes) return;
  const NodeWatch& w = board.watch(node);
  if (w.state == NodeState::in_use) {
    if (w.caller && w.caller_from_fields)
      show_caller_fields(board, console, node);
    else if (w.caller)
      show_caller(board, console, node);
  } else if (w.state == NodeState::off_hook) {
    blank_panel(board, console, node);
  }
}

void draw_panels(Board& board, Console& console) {
  for (int node = 1; node <= board.nodes; ++node) draw_panel(board, console, node);
}
