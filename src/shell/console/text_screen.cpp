/*
 * Keeps a PC text screen in memory: cells with a character and attribute, a cursor, a window and a
 * count of beeps. console_put takes output a byte at a time, and wrapping and scrolling stay
 * inside the window. cx_ and cy_ are screen positions counted from 1; gotoxy alone takes positions
 * relative to the window.
 */
#include "shell/console/text_screen.h"

#include <algorithm>

bool screen_position_valid(int x, int y) {
  return x >= 1 && x <= screen_columns && y >= 1 && y <= screen_rows;
}

namespace {

int index_of(int x, int y) { return (y - 1) * screen_columns + (x - 1); }

}  // namespace

void TextScreen::reset() {
  cells_.fill(Cell{});
  cx_ = 1;
  cy_ = 1;
  win_ = TextWindow{};
  attr_ = attr_light_grey_on_black;
  beeps_ = 0;
}

Cell TextScreen::cell(int x, int y) const {
  if (!screen_position_valid(x, y)) return Cell{};
  return cells_[index_of(x, y)];
}

void TextScreen::set_cell(int x, int y, Cell c) {
  if (screen_position_valid(x, y)) cells_[index_of(x, y)] = c;
}

void TextScreen::set_cursor(int x, int y) {
  cx_ = std::clamp(x, 1, screen_columns);
  cy_ = std::clamp(y, 1, screen_rows);
}

void TextScreen::scroll_up(const TextWindow& area, std::uint8_t attr) {
  // Rows are copied from the top down, so each is read before it is overwritten; the other way
  // round would repeat the bottom row. A one-row area is just blanked.
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x <= area.right; ++x) set_cell(x, y, cell(x, y + 1));
  for (int x = area.left; x <= area.right; ++x) set_cell(x, area.bottom, Cell{' ', attr});
}

void TextScreen::gotoxy(int x, int y) {
  // In a window from column 13 to 33, x 1 is column 13 and x 21 is 33; x 22 is ignored and the
  // cursor stays.
  const int sx = win_.left + x - 1;
  const int sy = win_.top + y - 1;
  if (x < 1 || y < 1 || sx > win_.right || sy > win_.bottom) return;
  cx_ = sx;
  cy_ = sy;
}

void TextScreen::textcolor(int c) {
  // The mask keeps the blink bit with the colour: 15 on attribute 0x17 gives 0x1F.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (c & 0x8F));
}

void TextScreen::textbackground(int c) {
  // Three bits remain for the background, so 15 acts as 7, and blink is untouched.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((c << 4) & 0x70));
}

void TextScreen::window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > screen_columns || bottom > screen_rows || left > right ||
      top > bottom)
    return;
  win_ = TextWindow{left, top, right, bottom};
  cx_ = left;
  cy_ = top;
}

void TextScreen::clreol() {
  for (int x = cx_; x <= win_.right; ++x) set_cell(x, cy_, Cell{' ', attr_});
}

// The column stays as it is, so a line feed alone goes straight down.
void TextScreen::console_advance_row() {
  ++cy_;
  if (cy_ > win_.bottom) {
    scroll_up(win_, attr_);
    cy_ = win_.bottom;
  }
}

void TextScreen::console_line_feed() { console_advance_row(); }

void TextScreen::console_glyph(std::uint8_t byte) {
  set_cell(cx_, cy_, Cell{byte, attr_});
  ++cx_;
  // The wrap comes right after the last column is written, so a glyph in the window's bottom right
  // corner scrolls it at once.
  if (cx_ > win_.right) {
    cx_ = win_.left;
    console_advance_row();
  }
}

void TextScreen::console_put(std::uint8_t byte) {
  switch (byte) {
    case '\n':
      console_line_feed();
      break;
    case '\r':
      cx_ = win_.left;
      break;
    case 7:
      beep();
      break;
    case 8:
      // Backspace moves without erasing and stops at the window's left edge.
      if (cx_ > win_.left) --cx_;
      break;
    default:
      console_glyph(byte);
  }
}

int TextScreen::take_beeps() {
  const int n = beeps_;
  beeps_ = 0;
  return n;
}
