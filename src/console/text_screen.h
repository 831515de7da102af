#pragma once
// The emulated 80x25 colour text screen: cells of (character, attribute), one
// cursor, one text window and the console's current attribute, with the
// cursor and window rules of the PC's text console. Rows are reached through
// a table, so a scroll the width of the screen moves 25 row numbers and
// blanks one row instead of moving every cell; a row remembers when it is all
// blank in one attribute, so an erase that changes nothing costs nothing.

#include <array>
#include <cstdint>

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

// An attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
constexpr std::uint8_t attr_light_grey_on_black = 0x07;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = attr_light_grey_on_black;
  bool operator==(const Cell&) const = default;
};

// Every cell of a screen, row after row: (x, y) is at cell_index(x, y).
using ScreenCells = std::array<Cell, screen_columns * screen_rows>;
constexpr int cell_index(int x, int y) { return (y - 1) * screen_columns + (x - 1); }

// Inclusive screen coordinates, counted from 1.
struct TextWindow {
  int left = 1;
  int top = 1;
  int right = screen_columns;
  int bottom = screen_rows;
  bool operator==(const TextWindow&) const = default;
};

class TextScreen {
 public:
  TextScreen() { reset(); }
  void reset();

  // Cells by screen position; out of range reads a blank, writes nothing.
  Cell cell(int x, int y) const;
  void set_cell(int x, int y, Cell c);

  // The shared cursor in screen coordinates.
  int cursor_x() const { return cx_; }
  int cursor_y() const { return cy_; }
  void set_cursor(int x, int y);  // clamped to the screen

  // Scrolls rows top..bottom, columns left..right up one row; the new bottom
  // row is blank in attr.
  void scroll_up(const TextWindow& area, std::uint8_t attr);
  // Blanks columns left..right of row y in attr (clamped to the screen).
  void blank(int y, int left, int right, std::uint8_t attr);
  // Blanks every cell in attr; the cursor stays.
  void blank_all(std::uint8_t attr);

  // Console operations.
  void gotoxy(int x, int y);  // window-relative; outside the window ignored
  void textcolor(int c);
  void textbackground(int c);
  void window(int left, int top, int right, int bottom);  // invalid ignored
  void clreol();
  // One byte of console output: controls act, everything else is a glyph.
  void console_put(std::uint8_t byte);
  // A glyph at the cursor whatever the byte, with the window's wrap and scroll.
  void console_glyph(std::uint8_t byte);
  void console_line_feed();

  std::uint8_t attribute() const { return attr_; }
  void set_attribute(std::uint8_t a) { attr_ = a; }
  const TextWindow& text_window() const { return win_; }

  // Bell requests since the last call.
  int take_beeps();
  void beep() { ++beeps_; }

  // Row y (1 to screen_rows) as screen_columns cells, valid until the next
  // change of the screen.
  const Cell* row(int y) const;
  // Every cell, row after row.
  ScreenCells cells() const;

 private:
  using Row = std::array<Cell, screen_columns>;
  // Marks a row whose cells are not all one blank.
  static constexpr int mixed = -1;

  void console_advance_row();
  Row& row_at(int y) { return rows_[order_[y - 1]]; }
  const Row& row_at(int y) const { return rows_[order_[y - 1]]; }

  std::array<Row, screen_rows> rows_{};
  // Which of rows_ shows as screen row y, at [y - 1].
  std::array<std::uint8_t, screen_rows> order_{};
  // For each of rows_: the attribute it is all blank in, or mixed.
  std::array<int, screen_rows> blank_in_{};
  int cx_ = 1;
  int cy_ = 1;
  TextWindow win_{};
  std::uint8_t attr_ = attr_light_grey_on_black;
  int beeps_ = 0;
};

bool screen_position_valid(int x, int y);
