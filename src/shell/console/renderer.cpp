/*
 * Brings the terminal up to date by sending just the cells that differ from shadow_, the copy of
 * what was last sent. The terminal's cursor and attribute are tracked too, with -1 for unknown, so
 * moves and colour changes already in effect cost nothing. This holds as long as nothing else
 * writes to the terminal; after such a write valid_ must be false, which makes render clear and
 * redraw everything.
 */
#include "shell/console/renderer.h"

#include <algorithm>

#include "shell/console/cp437.h"

// PC colours have blue in bit 0 and red in bit 2, ECMA-48 the reverse, so those bits swap: 1
// becomes 4, 6 becomes 3, and 2 and 5 stay.
int ecma_colour(int c) { return (c & 2) | ((c & 1) << 2) | ((c & 4) >> 2); }

namespace {

void append_number(std::string& out, int n) {
  char buf[12];
  int len = 0;
  // Digits come out last first and are reversed below; the loop runs at least once, so 0 gives
  // "0".
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && len < 11);
  while (len > 0) out += buf[--len];
}

}  // namespace

void Renderer::set_size(int columns, int rows) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  if (columns != cols_ || rows != rows_) valid_ = false;
  cols_ = columns;
  rows_ = rows;
}

void Renderer::move_to(int x, int y, std::string& out) {
  if (x == tx_ && y == ty_) return;
  if (y == ty_ && tx_ >= 0 && x > tx_) {
    out += "\x1b[";
    // A count of 1 is the default and is left out: from column 4 to 9 sends ESC[5C, from 4 to 5
    // just ESC[C.
    if (x - tx_ > 1) append_number(out, x - tx_);
    out += 'C';
  } else if (y == ty_ && x == 0) {
    out += '\r';
  } else {
    out += "\x1b[";
    // Terminal positions count from 1, and a missing column means the first: x 0, y 4 sends
    // ESC[5H.
    append_number(out, y + 1);
    if (x > 0) {
      out += ';';
      append_number(out, x + 1);
    }
    out += 'H';
  }
  tx_ = x;
  ty_ = y;
}

void Renderer::set_attribute(std::uint8_t attr, std::string& out) {
  if (tattr_ == attr) return;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  out += "\x1b[";
  bool first = true;
  auto part = [&](int n) {
    if (!first) out += ';';
    first = false;
    append_number(out, n);
  };
  // With the attribute unknown, a reset comes first and everything is stated: 0x1E sends 0;93;44.
  if (tattr_ < 0) {
    part(0);
    if (blink) part(5);
    part((fg & 8 ? 90 : 30) + ecma_colour(fg & 7));
    part(40 + ecma_colour(bg));
  } else {
    // Otherwise just the changed parts go out: 0x07 to 0x17 sends 44. The attributes differ, so at
    // least one part is sent; an empty list would mean a reset.
    const int old = tattr_;
    if (((old & 0x80) != 0) != blink) part(blink ? 5 : 25);
    if ((old & 0x0F) != fg) part((fg & 8 ? 90 : 30) + ecma_colour(fg & 7));
    if (((old >> 4) & 0x07) != bg) part(40 + ecma_colour(bg));
  }
  out += 'm';
  tattr_ = attr;
}

void Renderer::render(const TextScreen& screen, std::string& out) {
  const bool full = !valid_;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    tattr_ = -1;
    tx_ = -1;
    ty_ = -1;
  }
  // Cells beyond a small terminal are not sent; when it grows, set_size has cleared valid_ and all
  // are drawn.
  const int width = std::min(cols_, screen_columns);
  const int height = std::min(rows_, screen_rows);
  const auto& cells = screen.cells();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Cell c = cells[y * screen_columns + x];
      Cell& seen = shadow_[y * screen_columns + x];
      if (!full && c == seen) continue;
      move_to(x, y, out);
      set_attribute(c.attr, out);
      out += cp437_utf8(c.ch);
      seen = c;
      // In the terminal's last column the cursor may stay or wait to wrap:
      // forget where it is, so the next cell gets an explicit move.
      tx_ = x + 1 < cols_ ? x + 1 : -1;
      if (tx_ < 0) ty_ = -1;
    }
  }
  valid_ = true;
}
