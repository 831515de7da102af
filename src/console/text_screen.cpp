/*
 * Keeps a grid of character cells with one cursor, one window and one attribute. Rows are reached
 * through order_, so scrolling whole rows moves indexes rather than cells; blank_in_ follows the
 * stored row and version_ the visible position. Code that alters a row has to keep both in step,
 * or later writes are skipped and a stale row passes for current. gotoxy and the console_ calls
 * work within the window, while set_cursor, set_cell and blank take screen positions.
 */
#include "console/text_screen.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

bool screen_position_valid(int x, int y) {
  return x >= 1 && x <= screen_columns && y >= 1 && y <= screen_rows;
}

namespace {

static_assert(sizeof(Cell) == sizeof(std::uint16_t));

// Sets count cells to c. Written as 16-bit words, which the compiler turns
// into wide stores; std::fill over the two-byte struct goes a byte at a time
// and made erasing the screen six times slower.
void fill_cells(Cell* first, int count, Cell c) {
  std::uint16_t word;
  std::memcpy(&word, &c, sizeof word);
  std::array<std::uint16_t, screen_columns> words;
  words.fill(word);
  static_assert(std::is_trivially_copyable_v<Cell>);
  std::memcpy(static_cast<void*>(first), words.data(),
              static_cast<std::size_t>(count) * sizeof(Cell));
}

// Row numbers, shared by every screen so that a copied row keeps its
// number and no two different rows have the same one. 1 is the blank row
// outside the screen; 0 is a row not numbered yet.
constexpr std::uint64_t outside_row_version = 1;
std::atomic<std::uint64_t> next_row_version{outside_row_version + 1};

}  // namespace

void TextScreen::reset() {
  version_.fill(0);
  for (Row& r : rows_) r.fill(Cell{});
  for (int y = 0; y < max_screen_rows; ++y) order_[y] = static_cast<std::uint8_t>(y);
  rows_in_use_ = screen_rows;
  // Has to match the cells just filled: set_cell and blank skip their work on its word.
  blank_in_.fill(Cell{}.attr);
  cx_ = 1;
  cy_ = 1;
  win_ = TextWindow{};
  attr_ = attr_light_grey_on_black;
  beeps_ = 0;
}

void TextScreen::set_rows(int rows) {
  rows_in_use_ = std::clamp(rows, 1, max_screen_rows);
  // Resizing sets the window to the whole screen. Rows cut off keep their cells, and show again if
  // the count grows back.
  win_ = TextWindow{1, 1, screen_columns, rows_in_use_};
  cy_ = std::min(cy_, rows_in_use_);
}

Cell TextScreen::cell(int x, int y) const {
  if (!valid(x, y)) return Cell{};
  return row_at(y)[x - 1];
}

void TextScreen::set_cell(int x, int y, Cell c) {
  if (!valid(x, y)) return;
  const int r = order_[y - 1];
  if (blank_in_[r] == c.attr && c.ch == ' ') return;
  Cell& at = rows_[r][x - 1];
  if (at == c) return;
  at = c;
  blank_in_[r] = mixed;
  changed(y);
}

const Cell* TextScreen::row(int y) const {
  static const Row outside{};
  if (y < 1 || y > rows_in_use_) return outside.data();
  return row_at(y).data();
}

std::uint64_t TextScreen::number_row(int y) const {
  if (y < 1 || y > rows_in_use_) return outside_row_version;
  std::uint64_t& v = version_[y - 1];
  // A number is drawn only when someone asks for it, and only has to be unique, so a relaxed
  // increment is enough.
  if (v == 0) v = next_row_version.fetch_add(1, std::memory_order_relaxed);
  return v;
}

void TextScreen::copy_row(const TextScreen& from, int y) {
  if (y < 1 || y > rows_in_use_) return;
  const int r = order_[y - 1];
  std::copy(from.row(y), from.row(y) + screen_columns, rows_[r].begin());
  blank_in_[r] = mixed;
  version_[y - 1] = from.row_version(y);
}

ScreenCells TextScreen::cells() const {
  ScreenCells all;
  for (int y = 1; y <= screen_rows; ++y)
    std::copy(row(y), row(y) + screen_columns, all.begin() + (y - 1) * screen_columns);
  return all;
}

void TextScreen::set_cursor(int x, int y) {
  cx_ = std::clamp(x, 1, screen_columns);
  cy_ = std::clamp(y, 1, rows_in_use_);
}

void TextScreen::blank(int y, int left, int right, std::uint8_t attr) {
  if (y < 1 || y > rows_in_use_) return;
  left = std::max(left, 1);
  right = std::min(right, screen_columns);
  if (left > right) return;
  const int r = order_[y - 1];
  if (blank_in_[r] == attr) return;
  fill_cells(rows_[r].data() + (left - 1), right - left + 1, Cell{' ', attr});
  // Blanking columns 40-80 of a row says nothing about the rest, so only a full-width blank may
  // record the attribute.
  blank_in_[r] = left == 1 && right == screen_columns ? attr : mixed;
  changed(y);
}

void TextScreen::blank_all(std::uint8_t attr) {
  for (int y = 0; y < rows_in_use_; ++y) {
    const int r = order_[y];
    if (blank_in_[r] == attr) continue;
    fill_cells(rows_[r].data(), screen_columns, Cell{' ', attr});
    blank_in_[r] = attr;
    changed(y + 1);
  }
}

void TextScreen::scroll_up(const TextWindow& area, std::uint8_t attr) {
  const int top = std::max(area.top, 1);
  const int bottom = std::min(area.bottom, rows_in_use_);
  if (top > bottom) return;
  if (area.left <= 1 && area.right >= screen_columns) {
    // Whole rows: the top one goes round to the bottom and is blanked there.
    const std::uint8_t first = order_[top - 1];
    // With top 1 and bottom 3, order_ 0,1,2 becomes 1,2,0. The copy goes towards the front, so the
    // overlap does no harm.
    std::copy(order_.begin() + top, order_.begin() + bottom, order_.begin() + (top - 1));
    order_[bottom - 1] = first;
    // Each visible row now shows another stored row, even though no cell was written.
    for (int y = top; y <= bottom; ++y) changed(y);
  } else {
    // Top to bottom, so that each row is read before it is overwritten.
    for (int y = top; y < bottom; ++y)
      for (int x = area.left; x <= area.right; ++x) set_cell(x, y, cell(x, y + 1));
  }
  blank(bottom, area.left, area.right, attr);
}

void TextScreen::gotoxy(int x, int y) {
  const int sx = win_.left + x - 1;
  const int sy = win_.top + y - 1;
  // A position outside the window is ignored, not clamped as in set_cursor. In a window with left
  // 10, x 5 is screen column 14.
  if (x < 1 || y < 1 || sx > win_.right || sy > win_.bottom) return;
  cx_ = sx;
  cy_ = sy;
}

void TextScreen::textcolor(int c) {
  // Keeps the background and takes four colour bits and blink from c: 0x17 with c 0x8E gives 0x9E.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (c & 0x8F));
}

void TextScreen::textbackground(int c) {
  // Three bits only, so that blink is untouched: colour 9 gives the same background as 1.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((c << 4) & 0x70));
}

void TextScreen::window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > screen_columns || bottom > rows_in_use_ || left > right ||
      top > bottom)
    return;
  win_ = TextWindow{left, top, right, bottom};
  cx_ = left;
  cy_ = top;
}

void TextScreen::clreol() { blank(cy_, cx_, win_.right, attr_); }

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
  // Wraps as soon as the last column is filled, so a glyph in the window's bottom right corner
  // scrolls it at once.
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
