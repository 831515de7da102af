/*
 * Turns a byte stream into drawing on a TextScreen through three states: plain bytes, an escape
 * just seen, and a bracketed sequence being read. write collects the numeric parameters, and the
 * byte that ends a sequence goes to dispatch, which moves the cursor, erases or changes colours.
 * The cursor belongs to the screen and is shared with whatever else draws there, while the
 * colours, saved position and wrap setting are kept here between writes.
 */
#include "console/ansi_stream.h"

#include <algorithm>

#include "console/vga_palette.h"

void AnsiStream::reset() {
  state_ = State::ground;
  param_count_ = 0;
  index_ = 0;
  attr_ = attr_light_grey_on_black;
  saved_x_ = 1;
  saved_y_ = 1;
  wrap_ = true;
}

void AnsiStream::write(std::uint8_t byte) {
  switch (state_) {
    case State::ground:
      switch (byte) {
        case 0x1B:
          state_ = State::escape;
          return;
        case '\n':
          line_feed();
          return;
        case '\r':
          screen_.set_cursor(1, screen_.cursor_y());
          return;
        case 8:
          screen_.set_cursor(screen_.cursor_x() - 1, screen_.cursor_y());
          return;
        case 7:
          screen_.beep();
          return;
        default:
          glyph(byte);
          return;
      }
    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
        params_.fill(0);
        param_count_ = 0;
        index_ = 0;
      } else {
        state_ = State::ground;  // the driver drops ESC and what follows it
      }
      return;
    case State::csi:
      if (byte >= '0' && byte <= '9') {
        if (index_ < max_params) {
          std::uint16_t& p = params_[index_];
          // p is at most 9999 here, so v is at most 99999 and cannot overflow; clamping it before
          // the store keeps it within 16 bits.
          const unsigned v = p * 10u + static_cast<unsigned>(byte - '0');
          p = static_cast<std::uint16_t>(std::min(v, max_param_value));
          param_count_ = std::max(param_count_, index_ + 1);
        }
        return;
      }
      if (byte == ';') {
        if (index_ < max_params) {
          // Counting a parameter even when it had no digits makes ESC[;5H two parameters, 0 and 5,
          // which count turns into row 1, column 5.
          param_count_ = std::max(param_count_, index_ + 1);
          ++index_;  // parameters beyond the last kept one are read and dropped
        }
        return;
      }
      // Skipped without leaving the state, so ESC[?7h and ESC[7h do the same.
      if (byte == '=' || byte == '?') return;
      state_ = State::ground;
      dispatch(byte);
      return;
  }
}

void AnsiStream::glyph(std::uint8_t byte) {
  const int x = screen_.cursor_x();
  const int y = screen_.cursor_y();
  screen_.set_cell(x, y, Cell{byte, attr_});
  // With wrap off, the cursor stays in the last column and each further glyph overwrites the one
  // there.
  if (x < screen_columns) {
    screen_.set_cursor(x + 1, y);
  } else if (wrap_) {
    screen_.set_cursor(1, y);
    line_feed();
  }
}

void AnsiStream::line_feed() {
  // Text-mode standard output sends a line feed as carriage return and line feed.
  const int y = screen_.cursor_y();
  if (y >= screen_rows) {
    screen_.scroll_up(TextWindow{}, attr_);
    screen_.set_cursor(1, screen_rows);
  } else {
    screen_.set_cursor(1, y + 1);
  }
}

int AnsiStream::count(int i) const {
  const int v = raw(i);
  return v == 0 ? 1 : v;
}

void AnsiStream::dispatch(std::uint8_t final_byte) {
  const int x = screen_.cursor_x();
  const int y = screen_.cursor_y();
  switch (final_byte) {
    case 'H':
    case 'f': {
      const int row = count(0);
      const int col = count(1);
      // A row below the screen drops the whole move, while a column too large is cut to the last
      // one: ESC[5;200H goes to row 5, column 80.
      if (row > screen_rows) return;
      screen_.set_cursor(std::min(col, screen_columns), row);
      return;
    }
    case 'A':
      screen_.set_cursor(x, y - count(0));
      return;
    case 'B':
      screen_.set_cursor(x, y + count(0));
      return;
    case 'C':
      screen_.set_cursor(x + count(0), y);
      return;
    case 'D':
      screen_.set_cursor(x - count(0), y);
      return;
    case 's':
      saved_x_ = x;
      saved_y_ = y;
      return;
    case 'u':
      screen_.set_cursor(saved_x_, saved_y_);
      return;
    case 'J':
      screen_.blank_all(attr_);
      screen_.set_cursor(1, 1);
      return;
    case 'K':
      screen_.blank(y, x, screen_columns, attr_);
      return;
    case 'h':
    case 'l':
      if (raw(0) == 7) wrap_ = final_byte == 'h';
      return;
    case 'm':
      select_graphic_rendition();
      return;
    default:
      return;  // unknown sequences are consumed and ignored
  }
}

void AnsiStream::select_graphic_rendition() {
  // mask names the attribute bits kept, value those switched on. Bits 0-2 are the foreground, 3
  // brightness, 4-6 the background and 7 blink. ESC[0;1;7m goes 0x07, 0x0F, then (0x0F & 0xF8) |
  // 0x70 = 0x78.
  auto apply = [this](unsigned mask, unsigned value) {
    attr_ = static_cast<std::uint8_t>((attr_ & mask) | value);
  };
  const int n = std::max(param_count_, 1);  // ESC[m is ESC[0m
  for (int i = 0; i < n; ++i) {
    const int p = raw(i);
    if (p == 0) {
      apply(0x00, 0x07);
    } else if (p == 1) {
      apply(0xFF, 0x08);
    } else if (p == 4) {
      apply(0xF8, 0x01);
    } else if (p == 5) {
      apply(0xFF, 0x80);
    } else if (p == 7) {
      apply(0xF8, 0x70);
    } else if (p == 8) {
      apply(0x88, 0x00);
    } else if (p >= 30 && p <= 37) {
      // ANSI counts red as 1 and blue as 4, PC attributes the other way round, hence the swap.
      apply(0xF8, static_cast<unsigned>(dos_ansi_swap(p - 30)));
    } else if (p >= 40 && p <= 47) {
      apply(0x8F, static_cast<unsigned>(dos_ansi_swap(p - 40)) << 4);
    }
  }
}
