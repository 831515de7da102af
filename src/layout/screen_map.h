#pragma once
// Where everything the monitor draws goes on the 80x25 screen: each node's
// status label and caller panel with its fields and right edge, the spinner,
// the clock, the key hint and the quit confirmation window. Columns and rows
// count from 1 at the top-left. The background art is drawn around these.

#include <array>

struct ScreenPos {
  int x;
  int y;
};

constexpr int layout_nodes = 4;

// One node's places. The panel origin is the row of the status label; its
// fields sit on the three rows below it. Caller text never goes past
// panel_right, so it cannot reach the frame or the neighbouring panel.
struct NodePlaces {
  ScreenPos label;
  ScreenPos panel;
  int panel_right;
};

// clang-format off
constexpr std::array<NodePlaces, layout_nodes> node_places = {{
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

constexpr ScreenPos spinner_at{4, 1};
constexpr ScreenPos clock_at{70, 1};
constexpr ScreenPos key_hint_at{31, 24};

struct ScreenRect {
  int left;
  int top;
  int right;
  int bottom;
};
constexpr ScreenRect confirm_window{13, 23, 33, 24};

// Node n's places (1 to 4).
constexpr const NodePlaces& places_of(int node) { return node_places[node - 1]; }
// Where a field of node n's panel starts; the last name's column is that of
// the first name, to which the caller adds the first name's length.
constexpr ScreenPos field_at(int node, panel_field f) {
  const ScreenPos p = places_of(node).panel;
  return {p.x + field_places[f].dx, p.y + field_places[f].dy};
}
