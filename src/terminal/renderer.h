#pragma once
// Turns the text screen into terminal output. It remembers what the terminal
// shows (cells, colours, graphic set, cursor) and emits only what changed:
// ECMA-48 cursor moves and colours, and every cell as a glyph of the chosen
// character set, so nothing on the screen can act as a control code on the
// user's terminal. To reach a changed cell it takes the shortest of an
// absolute move, a move forward, backspaces, a carriage return, or sending
// again the unchanged cells in between.
//
// A terminal smaller than 80x24 shows the top-left part of the screen, with
// a notice of the size needed in place of its last visible row.

#include <array>
#include <string>
#include <string_view>

#include "console/text_screen.h"
#include "terminal/colour_encoder.h"
#include "terminal/glyph_encoder.h"
#include "terminal/terminal_encoding.h"

class Renderer {
 public:
  explicit Renderer(TerminalEncoding encoding = {});

  // What the terminal can show; cells beyond it are clipped.
  void set_size(int columns, int rows);
  int columns() const { return cols_; }
  int rows() const { return rows_; }

  // The next render clears the terminal and repaints everything.
  void invalidate() { valid_ = false; }

  // Appends the bytes that bring the terminal up to date with the screen.
  void render(const TextScreen& screen, std::string& out);

  // Bytes that set the terminal up for the monitor and put it back after:
  // leaving returns to the ordinary graphic set, resets the colours,
  // restores wrap and the cursor, and parks the cursor on a fresh line below
  // the screen (a terminal clamps the row).
  static constexpr std::string_view enter_sequence = "\x1b[?25l\x1b[?7l";
  static constexpr std::string_view leave_sequence = "\x1b(B\x1b[0m\x1b[?7h\x1b[?25h\x1b[25H\r\n";

  // The smallest terminal that shows every row of ours without a notice.
  static constexpr int needed_columns = 80;
  static constexpr int needed_rows = 24;

 private:
  void move_to(int x, int y, std::string& out);
  // Bytes that would send shadow cells from..to-1 of row y again, or -1
  // when one of them needs another colour or graphic set, or the total would
  // exceed limit.
  int resend_cost(int y, int from, int to, int limit) const;
  void resend(int y, int from, int to, std::string& out) const;
  void set_attribute(std::uint8_t attr, std::string& out);
  void set_glyph_set(std::uint8_t set, std::string& out);
  void make_notice();

  const GlyphEncoder* glyphs_;
  const ColourEncoder* colours_;
  std::array<Cell, screen_columns * screen_rows> shadow_{};
  bool valid_ = false;
  int cols_ = screen_columns;
  int rows_ = screen_rows;
  // The row (0-based) that shows the size notice instead of the screen's,
  // or -1 when the terminal is large enough.
  int notice_y_ = -1;
  std::array<Cell, screen_columns> notice_{};
  // The terminal's cursor (0-based), or -1 when not known.
  int tx_ = -1;
  int ty_ = -1;
  // The terminal's current attribute and graphic set, or -1 when not known.
  int tattr_ = -1;
  int tset_ = -1;
};
