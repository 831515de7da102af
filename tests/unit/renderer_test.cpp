#include "shell/console/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "shell/console/cp437.h"
#include "tests/support/vterm_screen.h"

namespace {

char32_t code_point(std::string_view utf8) {
  const auto b = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(utf8[i]));
  };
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
      model.set_cell(x, y,
                     Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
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

// The ways to a changed cell: each case paints a screen, changes a few cells,
// and checks that the emulator shows the model and that the change took no
// more than the bytes of the cheapest way. The screen is blanks in one
// colour; the cursor starts just after the last of the first changes.
TEST(Renderer, ReachesAChangedCellTheShortestWay) {
  struct Change {
    int x, y;
    Cell c;
  };
  struct Case {
    const char* name;
    std::vector<Change> ground;  // on the screen from the start
    std::vector<Change> first;   // drawn and rendered before the change
    std::vector<Change> then;    // rendered and measured
    std::size_t max_bytes;
    std::string_view exact;  // the bytes, where only one way is shortest
  };
  const Cell blue{'-', 0x1F};
  const Cell red{'#', 0x4E};
  const Cell block{0xDB, 0x1F};  // three bytes of UTF-8
  const Case cases[] = {
      {"back along the row: a carriage return and the blanks before it sent again",
       {},
       {{4, 1, blue}},
       {{4, 1, {'/', 0x1F}}},
       5,
       "\r   /"},
      {"forward over one unchanged cell: the cell sent again",
       {},
       {{10, 5, blue}},
       {{12, 5, blue}},
       2,
       " -"},
      {"forward over cells of another colour: moved over, not sent",
       {{11, 5, red}, {12, 5, red}, {13, 5, red}},
       {{10, 5, blue}},
       {{14, 5, blue}},
       5,
       "\x1b[3C-"},
      {"forward over wide glyphs: moved over",
       {{11, 5, block}, {12, 5, block}},
       {{10, 5, blue}},
       {{13, 5, blue}},
       5,
       "\x1b[2C-"},
      {"far forward on the row", {}, {{2, 7, blue}}, {{70, 7, blue}}, 6, "\x1b[67C-"},
      {"to the row's start", {}, {{30, 9, blue}}, {{1, 9, blue}}, 2, "\r-"},
      {"back to column 2 over a wide glyph: a carriage return and a move",
       {{1, 9, block}},
       {{30, 9, blue}},
       {{2, 9, blue}},
       5,
       "\r\x1b[C-"},
      {"to another row, in row 1: the row left out",
       {},
       {{5, 9, blue}},
       {{40, 1, blue}},
       7,
       "\x1b[;40H-"},
      {"to another row, in column 1: the column left out",
       {},
       {{5, 9, blue}},
       {{1, 20, blue}},
       6,
       "\x1b[20H-"},
      {"after the last column nothing is assumed of the cursor",
       {},
       {{80, 3, blue}},
       {{79, 3, blue}},
       8,
       "\x1b[3;79H-"},
      {"several runs in a row and on the next",
       {},
       {{1, 12, blue}},
       {{3, 12, red}, {4, 12, red}, {20, 12, blue}, {21, 12, blue}, {20, 13, red}},
       43,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen model;
    for (int x = 1; x <= 80; ++x)
      for (int y = 1; y <= 25; ++y) model.set_cell(x, y, Cell{' ', 0x1F});
    for (const Change& ch : c.ground) model.set_cell(ch.x, ch.y, ch.c);
    VtermScreen term;
    Renderer r;
    std::string out(Renderer::enter_sequence);
    r.render(model, out);
    for (const Change& ch : c.first) model.set_cell(ch.x, ch.y, ch.c);
    r.render(model, out);
    term.feed(out);
    for (const Change& ch : c.then) model.set_cell(ch.x, ch.y, ch.c);
    out.clear();
    r.render(model, out);
    term.feed(out);
    expect_same(model, term);
    EXPECT_LE(out.size(), c.max_bytes);
    if (!c.exact.empty()) {
      EXPECT_EQ(out, c.exact);
    }
  }
}

// Few colours and sparse changes, as the monitor's screen has them, so that
// every way of reaching a cell is taken many times: the emulator always shows
// the model.
TEST(Renderer, SparseChangesOnAScreenOfFewColours) {
  std::mt19937 rng(7);
  const std::uint8_t attrs[] = {0x1F, 0x1F, 0x1F, 0x07, 0x70, 0x8F};
  const std::uint8_t glyphs[] = {' ', ' ', 'a', '|', 0xC4, 0xDB, 0x01};
  auto random_cell = [&] {
    return Cell{glyphs[rng() % std::size(glyphs)], attrs[rng() % std::size(attrs)]};
  };
  for (const auto& [columns, rows] : {std::pair{80, 25}, std::pair{50, 12}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    TextScreen model;
    for (int i = 0; i < 2000; ++i) model.set_cell(i % 80 + 1, i / 80 + 1, random_cell());
    VtermScreen term(columns, rows);
    Renderer r;
    r.set_size(columns, rows);
    std::string out(Renderer::enter_sequence);
    r.render(model, out);
    term.feed(out);
    for (int step = 0; step < 2000; ++step) {
      const int changes = static_cast<int>(rng() % 6);
      for (int k = 0; k < changes; ++k) {
        const int y = static_cast<int>(rng() % 25) + 1;
        const int x = static_cast<int>(rng() % 80) + 1;
        const int run = static_cast<int>(rng() % 4) + 1;
        for (int i = 0; i < run; ++i) model.set_cell(x + i, y, random_cell());
      }
      out.clear();
      r.render(model, out);
      expect_no_stray_controls(out);
      term.feed(out);
      if (step % 100 == 0) expect_same(model, term);
    }
    expect_same(model, term);
    EXPECT_EQ(term.scrolled(), 0);
  }
}

// Unchanged rows are passed over whole: a change in a row's first or last
// visible cell is still sent, a change beyond the terminal's width is not.
TEST(Renderer, PassesOverUnchangedRowsOnly) {
  for (const int columns : {80, 40}) {
    SCOPED_TRACE(columns);
    TextScreen model;
    VtermScreen term(columns, 25);
    Renderer r;
    r.set_size(columns, 25);
    std::string out;
    r.render(model, out);
    term.feed(out);
    for (int y = 1; y <= 25; ++y) {
      for (const int x : {1, columns}) {
        model.set_cell(x, y, Cell{static_cast<std::uint8_t>('A' + y), 0x2E});
        out.clear();
        r.render(model, out);
        EXPECT_FALSE(out.empty()) << x << "," << y;
        term.feed(out);
      }
      if (columns < 80) {
        model.set_cell(columns + 1, y, Cell{'!', 0x4F});
        out.clear();
        r.render(model, out);
        EXPECT_TRUE(out.empty()) << "beyond the terminal in row " << y;
      }
    }
    expect_same(model, term);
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
