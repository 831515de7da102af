/*
 * Draws the callers page cell by cell into a TextScreen: a card of who is on now, a card of
 * finished calls in two columns, and a key hint. What it shows comes from the StatusView and the
 * time passed in, and nothing is kept between calls. The page is blanked first, then each card
 * paints its frame and background before its text goes on top, so the order of drawing matters.
 * Text goes through put, which stops at a given column and so keeps a long name out of the next
 * field.
 */
#include "app/callers_page.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc_text.h"
#include "layout/screen_map.h"
#include "sessions/local_time.h"

namespace {

// CP437's double-line frame, its single vertical line and the "at least" sign.
constexpr std::uint8_t frame_top_left = 0xC9, frame_top_right = 0xBB;
constexpr std::uint8_t frame_bottom_left = 0xC8, frame_bottom_right = 0xBC;
constexpr std::uint8_t frame_across = 0xCD, frame_down = 0xBA;
constexpr std::uint8_t divider = 0xB3;
constexpr std::uint8_t at_least = 0xF2;

// Packs a PC text attribute: the foreground in the low four bits, the background in bits 4 to 6,
// and bit 7 of the colour passed through as it is. Colour 14 on background 1 gives 0x1E.
constexpr std::uint8_t attribute(Colours c) {
  return static_cast<std::uint8_t>((c.colour & 0x8F) | ((c.background & 0x07) << 4));
}

// text from column x of row y, no further than column right.
void put(TextScreen& screen, int x, int y, std::string_view text, Colours colours,
         int right = screen_columns) {
  // One byte fills one cell, so text must already be in the PC's character set; a UTF-8 character
  // of several bytes would spread over several cells.
  for (char ch : text) {
    if (x > right) break;
    screen.set_cell(x++, y, Cell{static_cast<std::uint8_t>(ch), attribute(colours)});
  }
}

void card(TextScreen& screen, const ScreenRect& r, const char* title) {
  const std::uint8_t a = attribute(page_card);
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) {
      // Later tests override earlier ones: a corner is first an edge across, then an edge down,
      // and only then its own sign. The corner tests must therefore stay last.
      std::uint8_t ch = ' ';
      if (y == r.top || y == r.bottom) ch = frame_across;
      if (x == r.left || x == r.right) ch = frame_down;
      if (y == r.top && x == r.left) ch = frame_top_left;
      if (y == r.top && x == r.right) ch = frame_top_right;
      if (y == r.bottom && x == r.left) ch = frame_bottom_left;
      if (y == r.bottom && x == r.right) ch = frame_bottom_right;
      screen.set_cell(x, y, Cell{ch, a});
    }
  put(screen, r.left + 2, r.top, title, page_tab);
}

// The caller's name; in a fleet, after the board's.
std::string fleet_caller_name(const Session& session) {
  // An empty board name means this is not a fleet. Only the board's name is converted to CP437
  // here; the caller's goes in as caller_name gives it.
  if (session.board.empty()) return caller_name(session.caller);
  return cp437_from_characters(session.board) + ": " + caller_name(session.caller);
}

std::string on_since(const Session& session, std::int64_t now) {
  // A session that seems to begin after now, as when the clock was set back, counts as 0 minutes.
  // Part minutes are dropped: 125 seconds show as 2.
  const std::int64_t minutes = std::max<std::int64_t>(0, now - session.since) / 60;
  std::string text = local_time_text(session.since, "%H:%M") + " ";
  // A blank takes the sign's place, so the minutes start in the same column either way.
  text += session.seen_start ? ' ' : static_cast<char>(at_least);
  return text + std::to_string(minutes) + " min";
}

void draw_on_now(TextScreen& screen, const StatusView& view, std::int64_t now) {
  const ScreenRect& r = on_now_card;
  card(screen, r, " On now ");
  const std::string today = " calls today " + std::to_string(view.calls_today) + " ";
  // Placed by its length so that its right end stays put as the number grows.
  put(screen, r.right - 2 - static_cast<int>(today.size()), r.top, today, page_tab);
  const int caption_row = r.top + 1;
  put(screen, on_now_node_x - 1, caption_row, "node", page_caption);
  put(screen, on_now_caller_x, caption_row, "caller", page_caption);
  put(screen, on_now_from_x, caption_row, "from", page_caption);
  put(screen, on_now_since_x, caption_row, "on since", page_caption);

  // A row for each node of a board of four; for a larger one, or a fleet,
  // the nodes with a caller, as many as there are rows, and how many more
  // there are.
  std::vector<const StatusNode*> shown;
  for (const StatusNode& node : view.nodes)
    if ((view.nodes.size() <= static_cast<std::size_t>(panel_nodes) && view.boards.empty()) ||
        node.session)
      shown.push_back(&node);
  const std::size_t rows = static_cast<std::size_t>(on_now_rows);
  if (shown.size() > rows) {
    // The note takes the last row, so the node that would have stood there is counted too: with 4
    // rows and 6 nodes, 3 are listed and the note says 3 more.
    const std::string more =
        "and " + std::to_string(shown.size() - (rows - 1)) + " more on line (the node list)";
    put(screen, on_now_caller_x, on_now_first_row + on_now_rows - 1, more, page_caption,
        r.right - 1);
    shown.resize(rows - 1);
  }
  if (shown.empty()) put(screen, on_now_caller_x, on_now_first_row, "nobody", page_caption);
  bool any_already_on = false;
  for (std::size_t row = 0; row < shown.size(); ++row) {
    const StatusNode& node = *shown[row];
    const int y = on_now_first_row + static_cast<int>(row);
    // Each field stops two columns before the next one starts, which leaves a blank between them.
    put(screen, on_now_node_x, y, std::to_string(node.node), page_card, on_now_caller_x - 2);
    if (!node.session) {
      // Reached only on a small board outside a fleet, where idle nodes keep their rows.
      put(screen, on_now_caller_x, y, state_word(node.state), page_caption, on_now_from_x - 2);
      continue;
    }
    const Session& s = *node.session;
    // Only rows that are drawn count, so the legend explains a sign that is on the page.
    any_already_on = any_already_on || !s.seen_start;
    put(screen, on_now_caller_x, y, fleet_caller_name(s), page_caller, on_now_from_x - 2);
    put(screen, on_now_from_x, y, s.caller.location.value_or(""), page_caller, on_now_since_x - 2);
    put(screen, on_now_since_x, y, on_since(s, now), page_card, r.right - 1);
  }
  if (any_already_on) {
    const std::string legend =
        std::string(" ") + static_cast<char>(at_least) + " on before the monitor started ";
    put(screen, r.left + 2, r.bottom, legend, page_caption);
  }
}

void draw_last_callers(TextScreen& screen, const StatusView& view) {
  const ScreenRect& r = last_callers_card;
  card(screen, r, " Last callers ");
  const int caption_row = r.top + 1;
  for (int x : last_callers_column_x) {
    put(screen, x, caption_row, "began", page_caption);
    put(screen, x + 12, caption_row, "#", page_caption);
    put(screen, x + 14, caption_row, "caller", page_caption);
    put(screen, x + last_callers_column_width - 4, caption_row, "mins", page_caption);
  }
  const int divider_x = last_callers_column_x[1] - 2;
  for (int y = caption_row; y < r.bottom; ++y)
    screen.set_cell(divider_x, y, Cell{divider, attribute(page_card)});

  // Both columns together set the limit; older sessions in view.recent are not drawn.
  const std::size_t shown =
      std::min<std::size_t>(view.recent.size(), 2 * static_cast<std::size_t>(last_callers_rows));
  for (std::size_t i = 0; i < shown; ++i) {
    const FinishedSession& f = view.recent[i];
    // The first column is filled downwards before the second. If a column had 10 rows, session 12
    // would land in the second column, two rows below its first.
    const int x = last_callers_column_x[i / last_callers_rows];
    const int y = last_callers_first_row + static_cast<int>(i % last_callers_rows);
    const int end = x + last_callers_column_width - 1;
    put(screen, x, y, local_time_text(f.session.since, "%m-%d %H:%M"), page_card);
    put(screen, x + 12, y, std::to_string(f.session.node), page_card, x + 12);
    put(screen, x + 14, y, fleet_caller_name(f.session), page_caller, end - 4);
    // Held to 0 to 999 so that it fits the three places at the column's end: 59 seconds give 0,
    // and 60000 seconds, which is 1000 minutes, give 999. The name stops at end - 4, one blank
    // before them.
    const std::int64_t minutes =
        std::min<std::int64_t>(999, std::max<std::int64_t>(0, f.seconds()) / 60);
    char mins[8];
    std::snprintf(mins, sizeof mins, "%3d", static_cast<int>(minutes));
    put(screen, end - 2, y, mins, page_card);
  }
  if (view.recent.empty())
    put(screen, last_callers_column_x[0], last_callers_first_row, "No one has called yet.",
        page_caption);
}

}  // namespace

TextScreen draw_callers_page(const StatusView& view, std::int64_t now) {
  TextScreen page;
  // Must come before the cards, as it overwrites the whole page.
  page.blank_all(attribute(page_plain));
  draw_on_now(page, view, now);
  draw_last_callers(page, view);
  put(page, page_hint_at.x, page_hint_at.y, page_hint_text, Colours{key_hint_colour, black});
  return page;
}
