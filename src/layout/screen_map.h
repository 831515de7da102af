#pragma once
// Where everything the monitor draws goes on the 80x25 screen, and in what
// colours: each node's status label and caller panel with its fields and
// right edge, the spinner, the clock, the key hint and the quit confirmation
// window. Columns and rows count from 1 at the top-left. The background art
// is drawn around these.

#include <array>

struct ScreenPos {
  int x;
  int y;
};

// The caller panels of the board screen: one label and one panel a node.
// A board of more nodes is shown on the list instead.
constexpr int panel_nodes = 4;
// The most nodes a board may have: Synchronet's own limit (its MAX_NODES).
constexpr int max_nodes = 250;

// One node's places. The panel origin is the row of the status label; its
// fields sit on the three rows below it. Caller text never goes past
// panel_right, so it cannot reach the frame or the neighbouring panel.
struct NodePlaces {
  ScreenPos label;
  ScreenPos panel;
  int panel_right;
};

// clang-format off
constexpr std::array<NodePlaces, panel_nodes> node_places = {{
    // label      panel      right edge
    {{15,  8},  {14,  8},  46},  // node 1, top left
    {{50,  8},  {50,  8},  79},  // node 2, top right
    {{15, 17},  {14, 17},  46},  // node 3, bottom left
    {{50, 17},  {50, 17},  79},  // node 4, bottom right
}};
// clang-format on

// The caller panel's fields, in the order they are drawn.
enum panel_field { first_name, last_name, security_level, location, minutes_left, panel_fields };

// A field's place from the panel origin, and how many columns going
// off-hook blanks there. The last name goes after the first name's line,
// line feed included, so that one column separates the two: its dx is added
// to that length.
struct FieldPlace {
  int dx;
  int dy;
  int off_hook_blank;
};

// clang-format off
constexpr std::array<FieldPlace, panel_fields> field_places = {{
    //  dx  dy  blank
    {   0,  1,  15},  // first name
    {   0,  1,   0},  // last name, after the first name
    {   2,  2,   5},  // security level
    {   3,  3,  15},  // location
    {  19,  2,   5},  // minutes left
}};
// clang-format on

// Colours are the console's: 0-15 for the text, 0-7 for the background, and
// 128 added to the text colour for blinking.
constexpr int black = 0;
constexpr int white = 15;
constexpr int blinking = 128;

// A node's status label: its text and colours.
struct StatusLabel {
  const char* text;
  int colour;
  int background;
};
constexpr StatusLabel ready_label{" READY! ", black, white};
constexpr StatusLabel in_use_label{" IN USE ", black, white};
constexpr StatusLabel off_hook_label{"OFF-HOOK", black + blinking, white};

// The caller's text in a panel, and what going off-hook blanks it with; the
// background is the one the label left.
constexpr int panel_colour = white;

constexpr ScreenPos spinner_at{4, 1};
constexpr ScreenPos clock_at{70, 1};
constexpr ScreenPos key_hint_at{31, 24};
constexpr const char* key_hint_text = "Press 'q' to quit!";
constexpr int key_hint_colour = white;

struct ScreenRect {
  int left;
  int top;
  int right;
  int bottom;
};
constexpr ScreenRect confirm_window{13, 23, 33, 24};
// The question, black on white; answered N, its row is cleared in black.
constexpr const char* quit_question = "Are You Sure? Y/N";
constexpr int quit_colour = black;
constexpr int quit_background = white;
constexpr int quit_cleared_background = black;

// Node n's places (1 to panel_nodes).
constexpr const NodePlaces& places_of(int node) { return node_places[node - 1]; }
// Where a field of node n's panel starts; the last name's column is that of
// the first name, to which the caller adds the first name's length.
constexpr ScreenPos field_at(int node, panel_field f) {
  const ScreenPos p = places_of(node).panel;
  return {p.x + field_places[f].dx, p.y + field_places[f].dy};
}

// The key for the last-callers page, hinted on the key hint's row after it.
constexpr ScreenPos callers_hint_at{52, 24};
constexpr const char* callers_hint_text = "'l' last callers";
constexpr int callers_key = 'l';

// The last-callers page (key l), drawn over every row below the title bar,
// so that the spinner and the clock go on showing above it, in the
// background screen's colours: light grey cards in black double frames,
// their titles white on blue, captions dark grey.
struct Colours {
  int colour;
  int background;
};
constexpr int page_top_row = 2;
constexpr Colours page_card{black, 7};
constexpr Colours page_tab{white, 1};
constexpr Colours page_caption{8, 7};
constexpr Colours page_caller{panel_colour, 7};
constexpr Colours page_plain{7, black};

// "On now": one row for each node, between a caption row and the frame.
constexpr ScreenRect on_now_card{2, 3, 79, 9};
constexpr int on_now_first_row = 5;
constexpr int on_now_rows = panel_nodes;
// Its columns: node, caller, location and on since, each up to the next.
constexpr int on_now_node_x = 5;
constexpr int on_now_caller_x = 9;
constexpr int on_now_from_x = 41;
constexpr int on_now_since_x = 63;

// "Last callers": two columns of ten, newest first down the left column and
// on down the right one, below a caption row.
constexpr ScreenRect last_callers_card{2, 11, 79, 23};
constexpr int last_callers_first_row = 13;
constexpr int last_callers_rows = 10;
constexpr std::array<int, 2> last_callers_column_x = {4, 42};
constexpr int last_callers_column_width = 36;

// The page's own hint, where the monitor's is.
constexpr ScreenPos page_hint_at = key_hint_at;
constexpr const char* page_hint_text = "Any key: back to the monitor";
