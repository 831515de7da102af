#pragma once
// Yardsticks for what the renderer sends: the naive way, which repaints the
// whole screen on every present, and the least any renderer could send.

#include <cstddef>
#include <string>

#include "console/text_screen.h"

// Homes the cursor and sends every cell, row by row, with a full colour
// sequence wherever the attribute differs from the cell before it.
class NaiveRenderer {
 public:
  void render(const TextScreen& screen, std::string& out) const;
};

// The changed cells' glyphs plus one cursor move per run of changed cells in
// a row, each move counted at 1 byte (the shortest move there is: a
// backspace or a carriage return). Colour changes are not counted.
std::size_t minimum_bytes(const TextScreen& before, const TextScreen& after);
