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
// a notice of the size needed in place of its last visible row. A screen
// taller than the PC's (the node list's) shows as far as the terminal goes.
//
// Blinking cells blink by the terminal's own attribute, or, for a terminal
// that does not blink, by a soft blink: the renderer itself shows them in
// one phase and blanks them (their background kept) in the next, turning
// the phase at the presents of the spinner's half-second steps. Either way
// the terminal never gets the blink attribute from a soft blink, and a
// phase's turn costs only the blinking cells' bytes.

#include <array>
#include <cstdint>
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

  // The next render clears the terminal and repaints everything.
  void invalidate() { valid_ = false; }

  // Appends the bytes that bring the terminal up to date with the screen.
  // now_ms, a steady clock's milliseconds, paces a soft blink and nothing
  // else.
  void render(const TextScreen& screen, std::string& out, std::int64_t now_ms = 0);

  // From now on a soft blink shows its cells: the screen left on the
  // terminal when the monitor ends shows them, as one that blinks by itself
  // would most of the time.
  void hold_blink() { blink_held_ = true; }

  // A soft blink's phase lasts until the first render at least this long
  // after it began. The spinner's steps, half a second apart, each turn it;
  // a render in between (after a resize, say) does not.
  static constexpr std::int64_t soft_blink_phase_ms = 400;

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
  // Whether the visible part of the screen holds a blinking cell.
  bool any_blinking(const TextScreen& screen) const;
  // Chooses the soft blink's phase for a frame of the screen at now_ms.
  void step_blink(const TextScreen& screen, std::int64_t now_ms);
  // The first width cells of a row as a soft blink shows them (no blink
  // bit; blanks in the hidden phase), in buffer, or row itself when none of
  // them blinks.
  const Cell* as_shown(const Cell* row, int width, std::array<Cell, screen_columns>& buffer) const;

  const GlyphEncoder* glyphs_;
  const ColourEncoder* colours_;
  std::array<Cell, screen_columns * max_screen_rows> shadow_{};
  // For each terminal row, the screen's row_version that its shadow holds,
  // or 0 when not known (the size notice, a soft blink's frame): a row of
  // the same number is the same and is passed over without a look.
  std::array<std::uint64_t, max_screen_rows> shadow_version_{};
  // For each row, the row_version last looked at for blinking cells, and
  // whether it had any.
  mutable std::array<std::uint64_t, max_screen_rows> blink_version_{};
  mutable std::array<bool, max_screen_rows> blink_row_{};
  bool valid_ = false;
  int cols_ = screen_columns;
  int rows_ = screen_rows;
  // The rows of the screen last rendered: another number repaints all.
  int screen_rows_ = screen_rows;
  // Whether the terminal is too small, and then the row (0-based) that
  // shows the size notice instead of the screen's: its last row shown.
  bool too_small_ = false;
  int notice_y_ = -1;
  std::array<Cell, screen_columns> notice_{};
  // The terminal's cursor (0-based), or -1 when not known.
  int tx_ = -1;
  int ty_ = -1;
  // The terminal's current attribute and graphic set, or -1 when not known.
  int tattr_ = -1;
  int tset_ = -1;
  // The soft blink, when chosen: whether its cells show in this phase, when
  // the phase began, whether the last frame had any blinking cell, and
  // whether the blink has been held shown.
  bool soft_blink_ = false;
  bool blink_shown_ = true;
  std::int64_t blink_since_ms_ = 0;
  bool blinking_ = false;
  bool blink_held_ = false;
  std::array<Cell, screen_columns> shown_row_{};  // a row as a soft blink shows it
};
