/*
 * Builds the node list in two steps: board_list turns the board's state into rows of text, and
 * draw_list_page lays those rows out on a page, knowing nothing of the board. Both clamp their own
 * copy of the view, so they must be given the same room to agree on which rows are visible.
 * Building rows also latches countdowns in the board, which is why the board is not const there.
 * StateTimes is kept apart and has to be updated after a pass for the times shown to match the
 * states.
 */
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

// Packs a text mode attribute: the low four bits of colour and its blink bit stay, and three bits
// of background go to bits 4 to 6. Colour 128 on background 15 gives 0x80 | 0x70 = 0xF0. The mask
// on background keeps a value above 7 from setting the blink bit.
constexpr std::uint8_t attribute(int colour, int background) {
  return static_cast<std::uint8_t>((colour & 0x8F) | ((background & 0x07) << 4));
}
constexpr std::uint8_t attribute(Colours c) { return attribute(c.colour, c.background); }

// text from column x of row y, every byte as its glyph, no further than
// width columns.
void put(TextScreen& page, int x, int y, std::string_view text, std::uint8_t attr,
         int width = screen_columns) {
  // A width of zero or less writes nothing, so callers may pass the difference of two columns
  // unchecked.
  for (std::size_t i = 0; i < text.size() && static_cast<int>(i) < width; ++i)
    page.set_cell(x + static_cast<int>(i), y, Cell{static_cast<std::uint8_t>(text[i]), attr});
}

// Writes only the text's own cells and does not blank the rest of the column, so it relies on the
// card having been drawn first. Right-aligned text wider than its column starts at the column's
// left edge and loses its end, which for a number would show a wrong value; numbers that may be
// too wide go through fitted_number first.
void put_field(TextScreen& page, list_field f, int y, std::string_view text, Colours colours,
               bool right_aligned = false) {
  const ListColumn& c = list_columns[f];
  const int width = c.width;
  const int x = right_aligned ? c.x + std::max(0, width - static_cast<int>(text.size())) : c.x;
  put(page, x, y, text, attribute(colours), width);
}

// A number too wide for its column, as the most that fits and a '+'
// ("9999+"), or as "<-999" below the least; other text as it is.
std::string fitted_number(const std::string& text, list_field f) {
  const std::size_t width = static_cast<std::size_t>(list_columns[f].width);
  const bool negative = !text.empty() && text.front() == '-';
  const std::size_t digits_from = negative ? 1 : 0;
  // Text that fits, a lone minus sign, and anything with a character other than a digit after the
  // sign are left alone.
  if (text.size() <= width || text.size() == digits_from ||
      text.find_first_not_of("0123456789", digits_from) != std::string::npos)
    return text;
  // Both forms fill the column exactly. At a width of 5, "123456" becomes "9999+" and "-12345"
  // becomes "<-999".
  return negative ? "<-" + std::string(width - 2, '9') : std::string(width - 1, '9') + "+";
}

// Fills the inside with blanks as well as drawing the frame, so it must come before anything
// written on the card.
void card(TextScreen& page, int bottom) {
  const std::uint8_t a = attribute(list_card);
  for (int y = list_card_top; y <= bottom; ++y)
    for (int x = list_card_left; x <= list_card_right; ++x) {
      std::uint8_t ch = ' ';
      // Later tests override earlier ones: the sides replace the top and bottom edges where they
      // meet, and the corners then replace the sides.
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
  // The day of the year alone would take the same date in another year for today, so the year is
  // compared too. Both are in local time.
  const bool same_day = local.tm_year == now_local.tm_year && local.tm_yday == now_local.tm_yday;
  char text[16];
  std::strftime(text, sizeof text, same_day ? "%H:%M" : "%d %b", &local);
  // One character always stands before the time, the sign or a blank, so that times line up in
  // their column; draw_heading counts on this when it removes the blank.
  return (since.before_start ? std::string(1, static_cast<char>(at_least)) : std::string(" ")) +
         text;
}

// Gathers what one node's row shows. A node not yet seen gets its number only, and one without a
// caller gets the board's word instead of caller fields.
ListRow row_of(Board& board, int node, const StateTimes& times, std::int64_t now) {
  NodeWatch& w = board.watch(node);
  ListRow row;
  row.node = node;
  row.state = w.state;
  if (w.state) row.since = times.of(node);
  if (w.state != NodeState::in_use || !w.caller) {
    if (w.state) row.word = w.word;
    return row;
  }
  // Must come before countdown_minutes: it drops the end time of a previous caller, whose minutes
  // would otherwise go on counting for the new one.
  latch_for_caller(w);
  if (w.caller_from_fields) {
    // A caller a board's own files, or a door file other than DORINFO, name:
    // blank where the board keeps no such field, never a made-up 0.
    const CallerRecord& caller = *w.caller;
    row.caller = caller.first_name;
    if (!caller.last_name.empty()) row.caller += " " + caller.last_name;
    row.from = caller.location.value_or("");
    if (caller.security_level) row.level = std::to_string(*caller.security_level);
    if (caller.minutes_left)
      row.left = std::to_string(countdown_minutes(w.latch, *caller.minutes_left, now));
    return row;
  }
  const DoorFileLines& lines = w.door_file;
  row.caller = slot_line(lines, first_name_slot);
  const std::string_view last = slot_line(lines, last_name_slot);
  if (!last.empty()) row.caller += " " + std::string(last);
  row.from = slot_line(lines, location_slot);
  row.level = slot_line(lines, security_slot);
  // The minutes in the file matter only when the latch is not set. A caller first seen with 30
  // minutes at epoch minute 1000 is latched to end at 1030, so at minute 1012 the row shows 18
  // even if the file still says 30.
  row.left = std::to_string(countdown_minutes(w.latch, slot_number(lines, minutes_slot), now));
  return row;
}

namespace {

// What row_of leaves behind for a row not shown: the countdown latched as
// it would be, so that the row shows the same minutes once scrolled to.
void latch_unseen(NodeWatch& w, std::int64_t now) {
  // The tests follow row_of's and must change along with them. Without this, a caller given 30
  // minutes whose row is scrolled to ten minutes later would start at 30 instead of showing 20.
  if (w.state != NodeState::in_use || !w.caller) return;
  latch_for_caller(w);
  if (w.caller_from_fields) {
    if (w.caller->minutes_left) countdown_minutes(w.latch, *w.caller->minutes_left, now);
    return;
  }
  countdown_minutes(w.latch, slot_number(w.door_file, minutes_slot), now);
}

}  // namespace

// A board's heading: its name on a tab, then whether its monitor is online
// and since when.
void draw_heading(TextScreen& page, const ListRow& row, int y, std::int64_t now) {
  const std::string name = " " + row.board + " ";
  // Leaves the card's right edge alone. A name that fills this width puts x on that edge, which
  // leaves the online text a width of zero, so it is dropped and the frame stays whole.
  const int width = list_card_right - list_heading_x - 1;
  put(page, list_heading_x, y, name, attribute(list_tab), width);
  const int x = list_heading_x + std::min(width, static_cast<int>(name.size())) + 1;
  std::string how = row.online ? "online" : "OFFLINE";
  if (row.since) {
    const std::string since = since_text(*row.since, now);
    how += " since " + since.substr(since.front() == ' ' ? 1 : 0);
  }
  put(page, x, y, how, attribute(row.online ? list_caption : list_offline_heading),
      list_card_right - x);
}

void draw_row(TextScreen& page, const ListRow& row, int y, std::int64_t now) {
  if (row.heading) {
    draw_heading(page, row, y, now);
    return;
  }
  put_field(page, list_node, y, std::to_string(row.node), row.offline ? list_offline : list_card,
            true);
  // An offline board's node shows no label or caller, since what was last heard of them may be
  // old; only the time remains.
  if (row.offline) {
    put_field(page, list_status, y, list_offline_text, list_offline);
    if (row.since) put_field(page, list_since, y, since_text(*row.since, now), list_offline);
    return;
  }
  const StatusLabel& label = label_of(row.state.value_or(NodeState::off_hook));
  put_field(page, list_status, y, label.text, {label.colour, label.background});
  if (row.since) put_field(page, list_since, y, since_text(*row.since, now), list_card);
  // No caller to show: the board's own word for what the node is doing
  // ("logon", "event running"), where its files give one, in the captions'
  // grey so that it is not taken for a name.
  if (row.caller.empty() && !row.word.empty())
    put_field(page, list_caller, y, row.word, list_caption);
  // With no caller this writes no cells, so a word put in the same column just above stays.
  put_field(page, list_caller, y, row.caller, list_caller_text);
  put_field(page, list_from, y, row.from, list_caller_text);
  put_field(page, list_level, y, fitted_number(row.level, list_level), list_caller_text, true);
  put_field(page, list_left, y, fitted_number(row.left, list_left), list_caller_text, true);
}

// The hint for key a names what the key would do next, not what the list shows now.
std::string hints_text(const NodeListView& view, ListHints hints) {
  std::string text = "'q' quit  'l' last callers  ";
  text += view.in_use_only ? "'a' every node  " : "'a' in use only  ";
  if (hints.panels) text += "'v' panels  ";
  // Bytes 0x18 and 0x19 are the up and down arrows in CP437.
  return text + "\x18\x19 PgUp PgDn Home End";
}

}  // namespace

void StateTimes::update(const Board& board, std::int64_t now) {
  const std::size_t nodes = static_cast<std::size_t>(board.nodes);
  // A change in the number of nodes forgets every time kept, as on the first call: all nodes start
  // with no state, and with now marked as a time before which their state began.
  if (states_.size() != nodes) {
    states_.assign(nodes, std::nullopt);
    since_.assign(nodes, Since{now, true});
  }
  for (std::size_t i = 0; i < nodes; ++i) {
    const std::optional<NodeState> state = board.watches[i].state;
    // A node with no state in this pass keeps its last one, so a gap between two sightings of the
    // same state does not restart its time. A node first seen ready at 1000 and in use at 1060
    // gets 1060, no longer marked as begun before the start.
    if (!state || state == states_[i]) continue;
    // The first state seen was there before; a later change happened now.
    if (states_[i]) since_[i] = Since{now, false};
    states_[i] = state;
  }
}

StateTimes::Since StateTimes::of(int node) const {
  // Node 0 or less wraps to a huge index, so the one test below covers both ends and gives a
  // default Since.
  const std::size_t i = static_cast<std::size_t>(node - 1);
  return i < since_.size() ? since_[i] : Since{};
}

// At least one row, however short the terminal, so that paging always moves.
int list_room(int rows) { return std::max(1, rows - list_rows_not_nodes); }

// The view's first counts positions in this result, not node numbers: with only nodes 3 and 7 in
// use, position 1 is node 7.
std::vector<int> listed_nodes(const Board& board, const NodeListView& view) {
  std::vector<int> nodes;
  for (int node = 1; node <= board.nodes; ++node)
    if (!view.in_use_only || board.watch(node).state == NodeState::in_use) nodes.push_back(node);
  return nodes;
}

void clamp_list(NodeListView& view, int listed, int room) {
  // With 40 listed and room for 20, first stays within 0 to 20. When all of them fit, the inner
  // max makes the upper bound 0, as std::clamp needs a bound no lower than the first.
  view.first = std::clamp(view.first, 0, std::max(0, listed - room));
}

// Each key may move first out of range, and the one clamp at the end brings it back: with 40
// listed and room for 20, End sets 40 and Page Down from 15 gives 35, and both settle at 20.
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
      // Returns before the clamp, so the view is untouched.
      return false;
  }
  clamp_list(view, listed, room);
  return true;
}

ListPage board_list(Board& board, const NodeListView& view, const StateTimes& times,
                    std::int64_t now, int room) {
  ListPage list;
  int in_use = 0;
  // Counted over the whole board rather than the rows listed, so the total is the same in either
  // view.
  for (int node = 1; node <= board.nodes; ++node)
    in_use += board.watch(node).state == NodeState::in_use ? 1 : 0;
  list.title = view.in_use_only ? " Nodes in use " : " Nodes ";
  list.count = " " + std::to_string(in_use) + " of " + std::to_string(board.nodes) + " in use ";
  const std::vector<int> nodes = listed_nodes(board, view);
  // A copy, so the caller's own position does not change here even when fewer nodes are listed
  // than before.
  NodeListView shown = view;
  clamp_list(shown, static_cast<int>(nodes.size()), room);
  list.rows.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const int at = static_cast<int>(i);
    if (at >= shown.first && at < shown.first + room) {
      list.rows.push_back(row_of(board, nodes[i], times, now));
    } else {
      latch_unseen(board.watch(nodes[i]), now);
      // A row out of sight still takes its place, because the page works out its scroll range and
      // the "of" total from the number of rows.
      ListRow row;
      row.node = nodes[i];
      list.rows.push_back(std::move(row));
    }
  }
  list.none_listed = "No node is in use.";
  return list;
}

TextScreen draw_node_list(Board& board, const NodeListView& view, const StateTimes& times,
                          std::int64_t now, int rows, ListHints hints) {
  // The room comes from the same rows that draw_list_page gets; a larger room there would bring
  // rows into view that hold only a node number.
  return draw_list_page(board_list(board, view, times, now, list_room(rows)), view, now, rows,
                        hints);
}

TextScreen draw_list_page(const ListPage& list, const NodeListView& view, std::int64_t now,
                          int rows, ListHints hints) {
  TextScreen page;
  page.set_rows(rows);
  const int room = list_room(rows);
  // The bottom edge lies just below the last of the room's rows, which run from list_first_row to
  // bottom - 1.
  const int bottom = list_first_row + room;
  card(page, bottom);

  const std::uint8_t tab = attribute(list_tab);
  // The count ends two columns short of the right edge, and the title is cut so that at least one
  // column of frame shows between the two tabs.
  const int count_x = list_card_right - 1 - static_cast<int>(list.count.size());
  put(page, list_card_left + 2, list_card_top, list.title, tab, count_x - list_card_left - 3);
  put(page, count_x, list_card_top, list.count, tab);
  for (int f = 0; f < list_fields; ++f) {
    const ListColumn& c = list_columns[static_cast<std::size_t>(f)];
    // The number columns' captions are right-aligned like the numbers under them.
    const bool right = f == list_node || f == list_level || f == list_left;
    put_field(page, static_cast<list_field>(f), list_caption_row, c.caption, list_caption, right);
  }

  const int listed = static_cast<int>(list.rows.size());
  NodeListView shown = view;
  clamp_list(shown, listed, room);
  const int first = shown.first;
  const int last = std::min(listed, first + room);
  for (int i = first; i < last; ++i)
    draw_row(page, list.rows[static_cast<std::size_t>(i)], list_first_row + (i - first), now);
  if (list.rows.empty())
    put(page, list_columns[list_caller].x, list_first_row, list.none_listed,
        attribute(list_caption));
  // Where the rows shown lie among those listed, when not all of them fit.
  int where_x = list_card_right;
  if (listed > room) {
    // With 40 listed, room for 20 and first at 5, this reads "6-25 of 40" and both arrows. An
    // arrow that does not apply leaves a blank, so the tab keeps its width at either end of the
    // list.
    const std::string where = " " + std::to_string(first + 1) + "-" + std::to_string(last) +
                              " of " + std::to_string(listed) + " " + (first > 0 ? "\x18" : " ") +
                              (last < listed ? "\x19" : " ") + " ";
    where_x = list_card_right - 1 - static_cast<int>(where.size());
    put(page, where_x, bottom, where, tab);
  }
  // Cut to end before the position tab, or before the frame's corner when there is no tab.
  if (!list.notice.empty())
    put(page, list_card_left + 2, bottom, " " + list.notice + " ", attribute(list_notice),
        where_x - list_card_left - 3);
  put(page, list_hint_x, rows, hints_text(view, hints), attribute(list_hint));
  return page;
}

void ask_quit_on_list(TextScreen& page) {
  const int y = page.rows();
  // The hints row is blanked first, or parts of the hints would remain around the question.
  page.blank(y, 1, screen_columns, attribute(list_hint));
  put(page, list_quit_x, y, quit_question, attribute(quit_colour, quit_background));
}
