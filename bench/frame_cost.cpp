/*
 * Gives two bounds to hold a renderer's output against: a full repaint and a count of the changed
 * glyphs and moves.
 */
#include "bench/frame_cost.h"

#include "console/cp437.h"
#include "console/vga_palette.h"
#include "terminal/renderer.h"

void NaiveRenderer::render(const TextScreen& screen, std::string& out) const {
  // No byte equals -1, so the first cell sends its colours; after that attr carries over from row
  // to row.
  int attr = -1;
  for (int y = 1; y <= screen_rows; ++y) {
    out += "\x1b[" + std::to_string(y) + "H";
    for (int x = 1; x <= screen_columns; ++x) {
      const Cell c = screen.cell(x, y);
      if (c.attr != attr) {
        attr = c.attr;
        // The leading 0 resets the terminal, so blink does not leak into the next colours.
        out += "\x1b[0;";
        if (attr & 0x80) out += "5;";
        out += std::to_string((attr & 8 ? 90 : 30) + dos_ansi_swap(attr & 7)) + ";" +
               std::to_string(40 + dos_ansi_swap((attr >> 4) & 7)) + "m";
      }
      out += cp437_utf8(c.ch);
    }
  }
}

std::size_t minimum_bytes(const TextScreen& before, const TextScreen& after) {
  constexpr std::size_t move = 1;
  std::size_t bytes = 0;
  for (int y = 1; y <= screen_rows; ++y) {
    // Runs end with the row: changes at columns 3, 4 and 9 cost two moves plus three glyphs.
    bool in_run = false;
    for (int x = 1; x <= screen_columns; ++x) {
      const Cell c = after.cell(x, y);
      const bool changed = !(c == before.cell(x, y));
      if (changed) {
        if (!in_run) bytes += move;
        bytes += cp437_utf8(c.ch).size();
      }
      in_run = changed;
    }
  }
  return bytes;
}
