#include "nodes/node_list.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <string_view>

#include "layout/list_map.h"
#include "nodes/door_file.h"
#include "nodes/minutes_left.h"

namespace {

// CP437's double-line frame, and the "at least" sign for a state seen since
// the monitor started.
constexpr std::uint8_t frame_top_left = 0xC9, frame_top_right = 0xBB;
constexpr std::uint8_t frame_bottom_left = 0xC8, frame_bottom_right = 0xBC;
constexpr std::uint8_t frame_across = 0xCD, frame_down = 0xBA;
constexpr std::uint8_t at_least = 0xF2;

constexpr std::uint8_t attribute(int colour, int background) {
  return static_cast<std::uint8_t>((colour & 0x8F) | ((background & 0x07) << 4));
}
constexpr std::uint8_t attribute(Colours c) { return attribute(c.colour, c.background); }

// text from column x of row y, every byte as its glyph, no further than
// width columns.
void put(TextScreen& page, int x, int y, std::string_view text, std::uint8_t attr,
         int width = screen_columns) {
  for (std::size_t i = 0; i < text.size() && static_cast<int>(i) < width; ++i)
    page.set_cell(x + static_cast<int>(i), y, Cell{static_cast<std::uint8_t>(text[i]), attr});
}

void put_field(TextScreen& page, list_field f, int y, std::string_view text, Colours colours,
               bool right_aligned = false) {
  const ListColumn& c = list_columns[f];
  const int width = c.width;
  const int x = right_aligned ? c.x + std::max(0, width - static_cast<int>(text.size())) : c.x;
  put(page, x, y, text, attribute(colours), width);
}

void card(TextScreen& page, int bottom) {
  const std::uint8_t a = attribute(list_card);
  for (int y = list_card_top; y <= bottom; ++y)
    for (int x = list_card_left; x <= list_card_right; ++x) {
      std::uint8_t ch = ' ';
      if (y == list_card_top || y == bottom) ch = frame_across;
      if (x == list_card_left || x == list_card_right) ch = frame_down;
      if (y == list_card_top && x == list_card_left) ch = frame_top_left;
      if (y == list_card_top && x == list_card_right) ch = frame_top_right;
      if (y == bottom && x == list_card_left) ch = frame_bottom_left;
      if (y == bottom && x == list_card_right) ch = frame_bottom_right;
      page.set_cell(x, y, Cell{ch, a});
    }
}

const StatusLabel& label_of(NodeState state) {
  switch (state) {
    case NodeState::ready:
      return ready_label;
    case NodeState::in_use:
      return in_use_label;
    case NodeState::off_hook:
      break;
  }
  return off_hook_label;
}

// "14:05" for a time of today, "24 Dec" for an earlier one; the "at least"
// sign first for a state the node was in when the monitor started.
std::string since_text(const StateTimes::Since& since, std::int64_t now) {
  const std::time_t at = static_cast<std::time_t>(since.at);
  const std::time_t today = static_cast<std::time_t>(now);
  std::tm local{}, now_local{};
  localtime_r(&at, &local);
  localtime_r(&today, &now_local);
  const bool same_day = local.tm_year == now_local.tm_year && local.tm_yday == now_local.tm_yday;
  char text[16];
  std::strftime(text, sizeof text, same_day ? "%H:%M" : "%d %b", &local);
  return (since.before_start ? std::string(1, static_cast<char>(at_least)) : std::string(" ")) +
         text;
}

void draw_row(TextScreen& page, Board& board, int node, int y, const StateTimes& times,
              std::int64_t now) {
  NodeWatch& w = board.watch(node);
  const NodeState state = w.state.value_or(NodeState::off_hook);
  put_field(page, list_node, y, std::to_string(node), list_card, true);
  const StatusLabel& label = label_of(state);
  put_field(page, list_status, y, label.text, {label.colour, label.background});
  if (w.state) put_field(page, list_since, y, since_text(times.of(node), now), list_card);
  if (state != NodeState::in_use || !w.caller) {
    // No caller to show: the board's own word for what the node is doing
    // ("logon", "event running"), where its files give one, in the captions'
    // grey so that it is not taken for a name.
    if (w.state && !w.word.empty()) put_field(page, list_caller, y, w.word, list_caption);
    return;
  }
  latch_for_caller(w);
  if (w.caller_from_fields) {
    // A caller a board's own files, or a door file other than DORINFO, name:
    // blank where the board keeps no such field, never a made-up 0.
    const CallerRecord& caller = *w.caller;
    std::string name = caller.first_name;
    if (!caller.last_name.empty()) name += " " + caller.last_name;
    put_field(page, list_caller, y, name, list_caller_text);
    if (caller.location) put_field(page, list_from, y, *caller.location, list_caller_text);
    if (caller.security_level)
      put_field(page, list_level, y, std::to_string(*caller.security_level), list_caller_text,
                true);
    if (caller.minutes_left) {
      const std::int64_t left = countdown_minutes(w.latch, *caller.minutes_left, now);
      put_field(page, list_left, y, std::to_string(left), list_caller_text, true);
    }
    return;
  }
  const DoorFileLines& lines = w.door_file;
  std::string name(slot_line(lines, first_name_slot));
  const std::string_view last = slot_line(lines, last_name_slot);
  if (!last.empty()) name += " " + std::string(last);
  put_field(page, list_caller, y, name, list_caller_text);
  put_field(page, list_from, y, slot_line(lines, location_slot), list_caller_text);
  put_field(page, list_level, y, slot_line(lines, security_slot), list_caller_text, true);
  const std::int64_t left = countdown_minutes(w.latch, slot_number(lines, minutes_slot), now);
  put_field(page, list_left, y, std::to_string(left), list_caller_text, true);
}

std::string hints_text(const NodeListView& view, ListHints hints) {
  std::string text = "'q' quit  'l' last callers  ";
  text += view.in_use_only ? "'a' every node  " : "'a' in use only  ";
  if (hints.panels) text += "'v' panels  ";
  return text + "\x18\x19 PgUp PgDn Home End";
}

}  // namespace

void StateTimes::update(const Board& board, std::int64_t now) {
  const std::size_t nodes = static_cast<std::size_t>(board.nodes);
  if (states_.size() != nodes) {
    states_.assign(nodes, std::nullopt);
    since_.assign(nodes, Since{now, true});
  }
  for (std::size_t i = 0; i < nodes; ++i) {
    const std::optional<NodeState> state = board.watches[i].state;
    if (!state || state == states_[i]) continue;
    // The first state seen was there before; a later change happened now.
    if (states_[i]) since_[i] = Since{now, false};
    states_[i] = state;
  }
}

StateTimes::Since StateTimes::of(int node) const {
  const std::size_t i = static_cast<std::size_t>(node - 1);
  return i < since_.size() ? since_[i] : Since{};
}

int list_room(int rows) { return std::max(1, rows - list_rows_not_nodes); }

std::vector<int> listed_nodes(const Board& board, const NodeListView& view) {
  std::vector<int> nodes;
  for (int node = 1; node <= board.nodes; ++node)
    if (!view.in_use_only || board.watch(node).state == NodeState::in_use) nodes.push_back(node);
  return nodes;
}

void clamp_list(NodeListView& view, int listed, int room) {
  view.first = std::clamp(view.first, 0, std::max(0, listed - room));
}

bool scroll_list(NodeListView& view, NamedKey key, int listed, int room) {
  switch (key) {
    case NamedKey::up:
      --view.first;
      break;
    case NamedKey::down:
      ++view.first;
      break;
    case NamedKey::page_up:
      view.first -= room;
      break;
    case NamedKey::page_down:
      view.first += room;
      break;
    case NamedKey::home:
      view.first = 0;
      break;
    case NamedKey::end:
      view.first = listed;
      break;
    case NamedKey::none:
      return false;
  }
  clamp_list(view, listed, room);
  return true;
}

TextScreen draw_node_list(Board& board, const NodeListView& view, const StateTimes& times,
                          std::int64_t now, int rows, ListHints hints) {
  TextScreen page;
  page.set_rows(rows);
  const int room = list_room(rows);
  const int bottom = list_first_row + room;
  card(page, bottom);

  const std::vector<int> listed = listed_nodes(board, view);
  int in_use = 0;
  for (int node = 1; node <= board.nodes; ++node)
    in_use += board.watch(node).state == NodeState::in_use ? 1 : 0;
  const std::uint8_t tab = attribute(list_tab);
  put(page, list_card_left + 2, list_card_top, view.in_use_only ? " Nodes in use " : " Nodes ",
      tab);
  const std::string count =
      " " + std::to_string(in_use) + " of " + std::to_string(board.nodes) + " in use ";
  put(page, list_card_right - 1 - static_cast<int>(count.size()), list_card_top, count, tab);
  for (int f = 0; f < list_fields; ++f) {
    const ListColumn& c = list_columns[static_cast<std::size_t>(f)];
    const bool right = f == list_node || f == list_level || f == list_left;
    put_field(page, static_cast<list_field>(f), list_caption_row, c.caption, list_caption, right);
  }

  NodeListView shown = view;
  clamp_list(shown, static_cast<int>(listed.size()), room);
  const int first = shown.first;
  const int last = std::min(static_cast<int>(listed.size()), first + room);
  for (int i = first; i < last; ++i)
    draw_row(page, board, listed[static_cast<std::size_t>(i)], list_first_row + (i - first), times,
             now);
  if (listed.empty())
    put(page, list_columns[list_caller].x, list_first_row, "No node is in use.",
        attribute(list_caption));
  // Where the rows shown lie among those listed, when not all of them fit.
  if (static_cast<int>(listed.size()) > room) {
    const std::string where = " " + std::to_string(first + 1) + "-" + std::to_string(last) +
                              " of " + std::to_string(listed.size()) + " " +
                              (first > 0 ? "\x18" : " ") +
                              (last < static_cast<int>(listed.size()) ? "\x19" : " ") + " ";
    put(page, list_card_right - 1 - static_cast<int>(where.size()), bottom, where, tab);
  }
  put(page, list_hint_x, rows, hints_text(view, hints), attribute(list_hint));
  return page;
}

void ask_quit_on_list(TextScreen& page) {
  const int y = page.rows();
  page.blank(y, 1, screen_columns, attribute(list_hint));
  put(page, list_quit_x, y, quit_question, attribute(quit_colour, quit_background));
}
