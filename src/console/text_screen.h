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
// A screen may be made taller than the PC's, to fill a taller terminal with
// the node list; no further than this.
constexpr int max_screen_rows = 200;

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
  // Every cell blank, screen_rows rows, the cursor, window and attribute as
  // at start.
  void reset();

  // The rows in use: screen_rows, or (for the node list) as many as the
  // terminal has, 1 to max_screen_rows. Rows taken out of use keep their
  // cells for when they are in use again; the window becomes the whole
  // screen.
  int rows() const { return rows_in_use_; }
  void set_rows(int rows);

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

  // Row y (1 to rows()) as screen_columns cells, valid until the next
  // change of the screen.
  const Cell* row(int y) const;
  // Every cell of the PC's screen_rows rows, row after row.
  ScreenCells cells() const;

  // A number for what row y holds now: the same number, in this screen or
  // any other (copies included), means the same cells, so that a reader who
  // remembers it can tell an unchanged row without comparing its cells. Any
  // change to the row gives it a new number when it is next asked for.
  std::uint64_t row_version(int y) const {
    if (y < 1 || y > rows_in_use_ || version_[y - 1] == 0) return number_row(y);
    return version_[y - 1];
  }
  // Row y of from, with its number, in place of this screen's row y (both
  // in use).
  void copy_row(const TextScreen& from, int y);

 private:
  using Row = std::array<Cell, screen_columns>;
  // Marks a row whose cells are not all one blank.
  static constexpr int mixed = -1;

  void console_advance_row();
  bool valid(int x, int y) const {
    return x >= 1 && x <= screen_columns && y >= 1 && y <= rows_in_use_;
  }
  Row& row_at(int y) { return rows_[order_[y - 1]]; }
  // row_version of a row outside the screen, or not numbered yet.
  std::uint64_t number_row(int y) const;
  // Row y's cells changed: it gets a new number when next asked for.
  void changed(int y) { version_[y - 1] = 0; }
  const Row& row_at(int y) const { return rows_[order_[y - 1]]; }

  std::array<Row, max_screen_rows> rows_{};
  // Which of rows_ shows as screen row y, at [y - 1].
  std::array<std::uint8_t, max_screen_rows> order_{};
  static_assert(max_screen_rows <= 256);
  // For each of rows_: the attribute it is all blank in, or mixed.
  std::array<int, max_screen_rows> blank_in_{};
  // Each screen row's number (row_version), at [y - 1]; 0 until asked for
  // after a change.
  mutable std::array<std::uint64_t, max_screen_rows> version_{};
  int rows_in_use_ = screen_rows;
  int cx_ = 1;
  int cy_ = 1;
  TextWindow win_{};
  std::uint8_t attr_ = attr_light_grey_on_black;
  int beeps_ = 0;
};

// Within the PC's 80x25 screen.
bool screen_position_valid(int x, int y);
