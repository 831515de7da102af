#include "shell/console/renderer.h"

#include <gtest/gtest.h>

#include <random>

#include "shell/console/cp437.h"
#include "tests/support/vterm_screen.h"

namespace {

char32_t code_point(std::string_view utf8) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
  if (b(0) < 0x80) return b(0);
  if (b(0) < 0xE0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (b(0) < 0xF0) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// Every visible cell of the emulator shows what the model holds.
void expect_same(const TextScreen& model, const VtermScreen& term) {
  const int width = std::min(term.columns(), screen_columns);
  const int height = std::min(term.rows(), screen_rows);
  int mismatches = 0;
  for (int y = 1; y <= height; ++y) {
    for (int x = 1; x <= width; ++x) {
      const Cell c = model.cell(x, y);
      const SeenCell seen = term.cell(x, y);
      const char32_t want = code_point(cp437_utf8(c.ch));
      const bool same = seen.ch == want && seen.fg == (c.attr & 0x0F) &&
                        seen.bg == ((c.attr >> 4) & 7) && seen.blink == ((c.attr & 0x80) != 0);
      if (!same && ++mismatches <= 5)
        ADD_FAILURE() << "cell " << x << "," << y << ": byte " << int(c.ch) << " attr "
                      << int(c.attr) << " shows U+" << std::hex << int(seen.ch) << std::dec
                      << " fg " << seen.fg << " bg " << seen.bg << " blink " << seen.blink;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Only escape sequences and glyphs: no other control byte goes out.
void expect_no_stray_controls(std::string_view out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B || b == '\r') continue;
    ASSERT_TRUE(b >= 0x20 && b != 0x7F) << "control byte " << int(b) << " at " << i;
  }
}

TEST(Renderer, EveryByteAndEveryAttributeShowsAsTheModelHolds) {
  TextScreen model;
  // All 256 bytes with all 256 attributes: 65,536 pairs over 2,000 cells, in
  // frames of 2,000.
  VtermScreen term;
  Renderer r;
  for (int frame = 0; frame < 33; ++frame) {
    for (int i = 0; i < screen_columns * screen_rows; ++i) {
      const int k = frame * 2000 + i;
      model.set_cell(i % 80 + 1, i / 80 + 1,
                     Cell{static_cast<std::uint8_t>(k & 0xFF), static_cast<std::uint8_t>(k >> 8)});
    }
    std::string out;
    r.render(model, out);
    expect_no_stray_controls(out);
    term.feed(out);
    expect_same(model, term);
  }
  EXPECT_EQ(term.scrolled(), 0);
}

TEST(Renderer, RandomScreensThenRandomChanges) {
  std::mt19937 rng(42);
  TextScreen model;
  for (int i = 0; i < 2000; ++i)
    model.set_cell(i % 80 + 1, i / 80 + 1,
                   Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
  VtermScreen term;
  Renderer r;
  std::string out;
  r.render(model, out);
  term.feed(out);
  expect_same(model, term);
  for (int step = 0; step < 200; ++step) {
    const int changes = static_cast<int>(rng() % 40);
    for (int k = 0; k < changes; ++k) {
      const int x = static_cast<int>(rng() % 80) + 1, y = static_cast<int>(rng() % 25) + 1;
      model.set_cell(x, y, Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
    }
    out.clear();
    r.render(model, out);
    expect_no_stray_controls(out);
    term.feed(out);
  }
  expect_same(model, term);
  EXPECT_EQ(term.scrolled(), 0);
}

TEST(Renderer, SendsNothingWithoutAChangeAndLittleForOneCell) {
  TextScreen model;
  Renderer r;
  std::string out;
  r.render(model, out);
  out.clear();
  r.render(model, out);
  EXPECT_EQ(out.size(), 0u);

  const struct {
    int x, y;
    Cell c;
  } changes[] = {{80, 25, {0xDB, 0xFF}}, {1, 1, {'|', 0x1E}}, {40, 12, {0x01, 0x8F}}};
  for (const auto& ch : changes) {
    model.set_cell(ch.x, ch.y, ch.c);
    out.clear();
    r.render(model, out);
    EXPECT_LE(out.size(), 24u) << "cell " << ch.x << "," << ch.y;
    EXPECT_GT(out.size(), 0u);
  }
}

TEST(Renderer, ClipsToASmallTerminalWithoutScrollingIt) {
  TextScreen model;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x)
      model.set_cell(x, y, Cell{static_cast<std::uint8_t>('A' + (x + y) % 26), 0x1F});
  VtermScreen term(40, 10);
  Renderer r;
  r.set_size(40, 10);
  std::string out;
  r.render(model, out);
  term.feed(out);
  expect_same(model, term);
  EXPECT_EQ(term.scrolled(), 0);
  model.set_cell(40, 10, Cell{'!', 0x4E});
  model.set_cell(41, 10, Cell{'?', 0x4E});  // beyond the terminal: not sent
  out.clear();
  r.render(model, out);
  term.feed(out);
  expect_same(model, term);
  EXPECT_EQ(term.scrolled(), 0);
}

TEST(Renderer, RepaintsInFullAfterAResize) {
  TextScreen model;
  model.set_cell(70, 20, Cell{'X', 0x2E});
  VtermScreen term(60, 15);
  Renderer r;
  r.set_size(60, 15);
  std::string out;
  r.render(model, out);
  term.feed(out);
  term.resize(80, 25);
  r.set_size(80, 25);
  out.clear();
  r.render(model, out);
  term.feed(out);
  expect_same(model, term);
}

TEST(Renderer, LeavingParksTheCursorBelowTheScreen) {
  TextScreen model;
  VtermScreen term(80, 30);
  Renderer r;
  std::string out(Renderer::enter_sequence);
  r.render(model, out);
  out += Renderer::leave_sequence;
  term.feed(out);
  EXPECT_EQ(term.cursor_y(), 26);
  EXPECT_EQ(term.cursor_x(), 1);
}

TEST(Renderer, DosColoursGoOutInEcmaOrder) {
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(ecma_colour(c), expected[c]) << c;
}

}  // namespace
