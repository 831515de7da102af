#pragma once
// The node list, shown for a board of more nodes than there are panels (or
// on key v): one row a node on a card like the panels', over every row of
// the terminal below the title bar. The title bar, with the spinner and the
// clock, stays the background screen's. Rows count from the top of the
// terminal, which may be taller than the PC's 25 rows: the list's rows run
// from list_first_row down to list_bottom_margin rows above the last.

#include <array>

#include "layout/screen_map.h"

// The card: a light grey card in a black double frame from column 2 to
// column 79, from the row below the title bar's gap to the row above the
// key hints' gap, as the panels' cards are.
constexpr int list_card_left = 2;
constexpr int list_card_right = 79;
constexpr int list_card_top = 3;
// Rows below the card: a gap, then the key hints on the last row.
constexpr int list_card_bottom_from_last = 2;
// The caption row inside the card, then the nodes' rows.
constexpr int list_caption_row = list_card_top + 1;
constexpr int list_first_row = list_card_top + 2;
// Rows of the terminal that are not nodes' rows: above the first, and the
// frame, the gap and the hints below the last.
constexpr int list_rows_not_nodes = list_first_row + list_card_bottom_from_last;

// A node's row: each field from its column up to the column before the
// next one's, cut there; the level and the minutes right-aligned in theirs,
// wide enough for a door file's largest (32767), and a number wider still
// shown as the most that fits and a '+' (a cut number would read as
// another number).
struct ListColumn {
  int x;
  int width;
  const char* caption;
};
enum list_field {
  list_node,
  list_status,
  list_caller,
  list_from,
  list_level,
  list_left,
  list_since,
  list_fields
};
// clang-format off
constexpr std::array<ListColumn, list_fields> list_columns = {{
    // x  width  caption
    { 4,   4,  "node"},
    { 9,   8,  "status"},
    {19,  22,  "caller"},
    {42,  16,  "from"},
    {59,   5,  "level"},
    {65,   5,  "left"},
    {71,   7,  "since"},
}};
// clang-format on

// Colours: the card's, the panels' caller text, captions dark grey as on
// the last-callers page, the card's titles white on blue as the panels'
// "Node 1" tabs; the status labels are the panels' own (screen_map.h).
constexpr Colours list_card{black, 7};
constexpr Colours list_caption{8, 7};
constexpr Colours list_caller_text{panel_colour, 7};
constexpr Colours list_tab{white, 1};
// The key hints, white on the black below the card, as the panels' hint.
constexpr Colours list_hint{key_hint_colour, black};

// A fleet's (--remote): a board's heading row, its name on a tab like the
// card's from list_heading_x, then "online" in the captions' grey or
// "OFFLINE" in red; the nodes of an offline board greyed, their status
// list_offline_text, with no caller; a notice on the card's bottom edge,
// white on red, while what is shown may be old (the broker is away).
constexpr int list_heading_x = 4;
constexpr Colours list_offline_heading{4, 7};
constexpr Colours list_offline{8, 7};
constexpr const char* list_offline_text = " offline";
constexpr Colours list_notice{white, 4};

// The key hints on the last row, from its first column; the keys that
// show and filter the list.
constexpr int list_hint_x = 2;
constexpr int list_key = 'v';
constexpr int list_filter_key = 'a';
// The quit question on the list: at the hints' place, in the panels'
// question colours.
constexpr int list_quit_x = list_hint_x;
