#include "terminal/renderer.h"

#include <algorithm>
#include <cstring>

#include "terminal/sequence_number.h"

// Rows are compared as bytes.
static_assert(sizeof(Cell) == 2);

namespace {

// White on red: the notice is the one thing of ours not from the screen.
constexpr std::uint8_t notice_attr = 0x4F;

// The attribute's bit of a blinking cell.
constexpr std::uint8_t blink_bit = 0x80;

}  // namespace

Renderer::Renderer(TerminalEncoding encoding)
    : glyphs_(&glyph_encoder(encoding.charset)),
      colours_(&colour_encoder(encoding.colours)),
      soft_blink_(encoding.blink == BlinkMode::soft) {}

void Renderer::set_size(int columns, int rows) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  if (columns != cols_ || rows != rows_) valid_ = false;
  cols_ = columns;
  rows_ = rows;
  make_notice();
}

void Renderer::make_notice() {
  too_small_ = cols_ < needed_columns || rows_ < needed_rows;
  notice_y_ = too_small_ ? std::min(rows_, screen_rows_) - 1 : -1;
  if (!too_small_) return;
  const std::string need = std::to_string(needed_columns) + "x" + std::to_string(needed_rows);
  const std::string have = std::to_string(cols_) + "x" + std::to_string(rows_);
  // The longest wording that fits the terminal's width; the shortest is cut.
  const std::string wordings[] = {
      "nodewatch needs " + need + ": this terminal is " + have,
      "nodewatch needs " + need + ", not " + have,
      "needs " + need + ", not " + have,
      "needs " + need,
  };
  std::string_view text = wordings[std::size(wordings) - 1];
  for (const std::string& w : wordings) {
    if (static_cast<int>(w.size()) <= cols_) {
      text = w;
      break;
    }
  }
  for (int x = 0; x < screen_columns; ++x) {
    const std::size_t i = static_cast<std::size_t>(x);
    notice_[i] = Cell{static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '), notice_attr};
  }
}

int Renderer::resend_cost(int y, int from, int to, int limit) const {
  int cost = 0;
  for (int x = from; x < to; ++x) {
    const Cell c = shadow_[y * screen_columns + x];
    if (c.attr != tattr_) return -1;
    const Glyph g = glyphs_->glyph(c.ch);
    if (g.set != tset_) return -1;
    cost += static_cast<int>(g.bytes.size());
    if (cost > limit) return -1;
  }
  return cost;
}

void Renderer::resend(int y, int from, int to, std::string& out) const {
  for (int x = from; x < to; ++x) out += glyphs_->glyph(shadow_[y * screen_columns + x].ch).bytes;
}

void Renderer::move_to(int x, int y, std::string& out) {
  if (x == tx_ && y == ty_) return;
  // An absolute move, its parameters left out where they are 1:
  // "ESC [ H", "ESC [ row H", "ESC [ ; column H", "ESC [ row ; column H".
  enum class Way { absolute, forward, resend, back, home, home_forward, home_resend };
  Way way = Way::absolute;
  int best = 3 + (y > 0 ? digits(y + 1) : 0) + (x > 0 ? 1 + digits(x + 1) : 0);
  if (y == ty_ && tx_ >= 0) {
    auto consider = [&](Way w, int cost) {
      if (cost >= 0 && cost < best) {
        way = w;
        best = cost;
      }
    };
    // Forward by "ESC [ n C", or over the cells in between sent again.
    if (x > tx_) {
      consider(Way::forward, 3 + (x - tx_ > 1 ? digits(x - tx_) : 0));
      consider(Way::resend, resend_cost(y, tx_, x, best - 1));
    }
    // Back by backspaces, one byte a column.
    if (x < tx_) consider(Way::back, tx_ - x);
    // A carriage return to the row's start, then forward from there.
    if (x == 0) {
      consider(Way::home, 1);
    } else {
      consider(Way::home_forward, 1 + 3 + (x > 1 ? digits(x) : 0));
      const int resend_from_home = resend_cost(y, 0, x, best - 2);
      consider(Way::home_resend, resend_from_home < 0 ? -1 : 1 + resend_from_home);
    }
  }
  switch (way) {
    case Way::absolute:
      out += "\x1b[";
      if (y > 0) append_number(out, y + 1);
      if (x > 0) {
        out += ';';
        append_number(out, x + 1);
      }
      out += 'H';
      break;
    case Way::forward:
      out += "\x1b[";
      if (x - tx_ > 1) append_number(out, x - tx_);
      out += 'C';
      break;
    case Way::resend:
      resend(y, tx_, x, out);
      break;
    case Way::back:
      out.append(static_cast<std::size_t>(tx_ - x), '\b');
      break;
    case Way::home:
      out += '\r';
      break;
    case Way::home_forward:
      out += "\r\x1b[";
      if (x > 1) append_number(out, x);
      out += 'C';
      break;
    case Way::home_resend:
      out += '\r';
      resend(y, 0, x, out);
      break;
  }
  tx_ = x;
  ty_ = y;
}

void Renderer::set_attribute(std::uint8_t attr, std::string& out) {
  if (tattr_ == attr) return;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & blink_bit) != 0;
  out += "\x1b[";
  bool first = true;
  auto next = [&] {
    if (!first) out += ';';
    first = false;
  };
  auto part = [&](int n) {
    next();
    append_number(out, n);
  };
  auto foreground = [&] {
    if (!first && colours_->foreground_leads()) {
      out += "m\x1b[";
      first = true;
    }
    next();
    colours_->foreground(fg, out);
  };
  auto background = [&] {
    next();
    colours_->background(bg, out);
  };
  if (tattr_ < 0) {
    part(0);
    if (blink) part(5);
    foreground();
    background();
  } else {
    const int old = tattr_;
    if (((old & blink_bit) != 0) != blink) part(blink ? 5 : 25);
    if ((old & 0x0F) != fg) foreground();
    if (((old >> 4) & 0x07) != bg) background();
  }
  out += 'm';
  tattr_ = attr;
}

void Renderer::set_glyph_set(std::uint8_t set, std::string& out) {
  if (tset_ == set) return;
  out += glyphs_->select(set);
  tset_ = set;
}

bool Renderer::any_blinking(const TextScreen& screen) const {
  const int width = std::min(cols_, screen_columns);
  const int height = std::min(rows_, screen.rows());
  bool any = false;
  for (int y = 0; y < height && !any; ++y) {
    if (y == notice_y_) continue;
    const std::uint64_t version = screen.row_version(y + 1);
    if (blink_version_[y] != version) {
      const Cell* row = screen.row(y + 1);
      bool blinks = false;
      for (int x = 0; x < screen_columns && !blinks; ++x) blinks = (row[x].attr & blink_bit) != 0;
      blink_version_[y] = version;
      blink_row_[y] = blinks;
    }
    // Only the columns the terminal shows count.
    if (blink_row_[y] && width < screen_columns) {
      const Cell* row = screen.row(y + 1);
      for (int x = 0; x < width && !any; ++x) any = (row[x].attr & blink_bit) != 0;
    } else {
      any = blink_row_[y];
    }
  }
  return any;
}

void Renderer::step_blink(const TextScreen& screen, std::int64_t now_ms) {
  if (!any_blinking(screen)) {
    blinking_ = false;
    return;
  }
  // Cells that start to blink show at once, whatever the phase was.
  if (!blinking_ || blink_held_) {
    blinking_ = true;
    blink_shown_ = true;
    blink_since_ms_ = now_ms;
    return;
  }
  if (now_ms - blink_since_ms_ >= soft_blink_phase_ms) {
    blink_shown_ = !blink_shown_;
    blink_since_ms_ = now_ms;
  }
}

const Cell* Renderer::as_shown(const Cell* row, int width,
                               std::array<Cell, screen_columns>& buffer) const {
  int x = 0;
  while (x < width && !(row[x].attr & blink_bit)) ++x;
  if (x == width) return row;
  for (x = 0; x < width; ++x) {
    Cell c = row[x];
    if (c.attr & blink_bit) {
      c.attr &= static_cast<std::uint8_t>(~blink_bit);
      // Hidden, a cell shows its background only, as a blinking cell of
      // the PC's does in its off phase.
      if (!blink_shown_) c.ch = ' ';
    }
    buffer[static_cast<std::size_t>(x)] = c;
  }
  return buffer.data();
}

void Renderer::render(const TextScreen& screen, std::string& out, std::int64_t now_ms) {
  if (screen.rows() != screen_rows_) {
    screen_rows_ = screen.rows();
    valid_ = false;
    if (too_small_) notice_y_ = std::min(rows_, screen_rows_) - 1;
  }
  if (soft_blink_) step_blink(screen, now_ms);
  const bool full = !valid_;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    tattr_ = -1;
    tset_ = -1;
    tx_ = -1;
    ty_ = -1;
  }
  const int width = std::min(cols_, screen_columns);
  const int height = std::min(rows_, screen.rows());
  for (int y = 0; y < height; ++y) {
    // Most rows are as they were: their number tells, or else one
    // comparison passes over each of them.
    const bool numbered = y != notice_y_ && !(soft_blink_ && blinking_);
    const std::uint64_t version = numbered ? screen.row_version(y + 1) : 0;
    if (!full && version != 0 && shadow_version_[y] == version) continue;
    shadow_version_[y] = version;
    const Cell* row = y == notice_y_ ? notice_.data() : screen.row(y + 1);
    if (soft_blink_ && blinking_) row = as_shown(row, width, shown_row_);
    if (!full && std::memcmp(row, &shadow_[y * screen_columns], width * sizeof(Cell)) == 0)
      continue;
    for (int x = 0; x < width; ++x) {
      // Runs of four cells as they were are passed over at once.
      while (!full && x + 4 <= width &&
             std::memcmp(row + x, &shadow_[y * screen_columns + x], 4 * sizeof(Cell)) == 0)
        x += 4;
      if (x >= width) break;
      const Cell c = row[x];
      Cell& seen = shadow_[y * screen_columns + x];
      if (!full && c == seen) continue;
      move_to(x, y, out);
      set_attribute(c.attr, out);
      const Glyph g = glyphs_->glyph(c.ch);
      set_glyph_set(g.set, out);
      out += g.bytes;
      seen = c;
      // In the terminal's last column the cursor may stay or wait to wrap:
      // forget where it is, so the next cell gets an explicit move.
      tx_ = x + 1 < cols_ ? x + 1 : -1;
      if (tx_ < 0) ty_ = -1;
    }
  }
  valid_ = true;
}
