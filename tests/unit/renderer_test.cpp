#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/vga_palette.h"
#include "tests/support/sgr_forms.h"
#include "tests/support/terminal_output.h"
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

// The cells of CP437 whose lines have single and double forms: in 7 bits,
// each double form shows as its single one.
// clang-format off
constexpr std::pair<std::uint8_t, std::uint8_t> double_and_single[] = {
    {0xBA, 0xB3}, {0xCD, 0xC4}, {0xC9, 0xDA}, {0xBB, 0xBF}, {0xC8, 0xC0}, {0xBC, 0xD9},
    {0xCC, 0xC3}, {0xB9, 0xB4}, {0xCB, 0xC2}, {0xCA, 0xC1}, {0xCE, 0xC5},
};
// clang-format on
constexpr std::u32string_view single_lines =
    U"\u2502\u2524\u2510\u2514\u2534\u252c\u251c\u2500\u253c\u2518\u250c";
// What the DEC line-drawing set can show besides ASCII (libvterm draws y
// and z as the slanted forms of ≤ and ≥).
constexpr std::u32string_view dec_glyphs =
    U"\u2518\u2510\u250c\u2514\u253c\u2500\u251c\u2524\u2534\u252c\u2502\u2592\u25c6\u00b7\u00b0"
    U"\u00b1\u2264\u2265\u2a7d\u2a7e\u03c0\u00a3";

// Whether a cell holding byte shows right in the character set: as its own
// glyph in UTF-8 and CP437 (but for the bytes CP437 terminals take as
// controls, which show as some stand-in), and in 7 bits as an ASCII
// character or a line-drawing one, the same line for a double form as for
// its single one, a checkerboard for shades and blocks.
bool shows_right(std::uint8_t byte, char32_t seen, Charset charset) {
  const char32_t own = code_point(cp437_utf8(byte));
  switch (charset) {
    case Charset::utf8:
      return seen == own;
    case Charset::cp437:
      return byte < 0x20 || byte == 0x7F ? seen >= 0x20 && seen != 0x7F : seen == own;
    case Charset::ascii:
      break;
  }
  if (byte >= 0x20 && byte < 0x7F) return seen == own;
  if (single_lines.find(own) != std::u32string_view::npos) return seen == own;
  for (const auto& [d, single] : double_and_single)
    if (byte == d) return seen == code_point(cp437_utf8(single));
  if ((byte >= 0xB0 && byte <= 0xB2) || byte == 0xDB) return seen == U'\u2592';
  return (seen >= 0x20 && seen < 0x7F) || dec_glyphs.find(seen) != std::u32string_view::npos;
}

// Every visible cell of the emulator shows what the model holds: its glyph
// as the character set draws it, its DOS colours whatever the colour mode.
// A terminal smaller than 80x24 has the size notice in its last visible row.
void expect_same(const TextScreen& model, const VtermScreen& term,
                 Charset charset = Charset::utf8) {
  const int width = std::min(term.columns(), screen_columns);
  int height = std::min(term.rows(), screen_rows);
  if (term.columns() < 80 || term.rows() < 24) {
    EXPECT_TRUE(term.row_text(height).starts_with("n")) << term.row_text(height);
    --height;
  }
  int mismatches = 0;
  for (int y = 1; y <= height; ++y) {
    for (int x = 1; x <= width; ++x) {
      const Cell c = model.cell(x, y);
      const SeenCell seen = term.cell(x, y);
      const bool same = shows_right(c.ch, seen.ch, charset) && seen.fg == (c.attr & 0x0F) &&
                        seen.bg == ((c.attr >> 4) & 7) && seen.blink == ((c.attr & 0x80) != 0);
      if (!same && ++mismatches <= 5)
        ADD_FAILURE() << "cell " << x << "," << y << ": byte " << int(c.ch) << " attr "
                      << int(c.attr) << " shows U+" << std::hex << int(seen.ch) << std::dec
                      << " fg " << seen.fg << " bg " << seen.bg << " blink " << seen.blink;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Only the renderer's own moves, colours and graphic sets, and glyphs of the
// character set: no other control byte goes out.
void expect_no_stray_controls(std::string_view out, Charset charset = Charset::utf8) {
  EXPECT_EQ(terminal_output_problem(out, charset), "");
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

const TerminalEncoding every_encoding[] = {
    {Charset::utf8, ColourMode::sixteen},     {Charset::utf8, ColourMode::palette256},
    {Charset::utf8, ColourMode::truecolor},   {Charset::cp437, ColourMode::sixteen},
    {Charset::cp437, ColourMode::palette256}, {Charset::cp437, ColourMode::truecolor},
    {Charset::ascii, ColourMode::sixteen},    {Charset::ascii, ColourMode::palette256},
    {Charset::ascii, ColourMode::truecolor},
};

std::string encoding_name(TerminalEncoding e) {
  return std::string(charset_name(e.charset)) + " " +
         (e.colours == ColourMode::sixteen      ? "16"
          : e.colours == ColourMode::palette256 ? "256"
                                                : "truecolor");
}

// Every byte with every attribute, in each character set and colour mode:
// the emulator shows each glyph as the set draws it and each DOS colour as
// it is; the bytes are only of the set (no byte above 0x7F in 7 bits, one
// byte a cell in CP437 and 7 bits) and the colours only of the mode.
TEST(Renderer, EveryCharsetAndColourModeShowsTheSameScreen) {
  for (const TerminalEncoding e : every_encoding) {
    SCOPED_TRACE(encoding_name(e));
    VtermScreen term(80, 25, e.charset == Charset::cp437);
    Renderer r(e);
    TextScreen model;
    for (int frame = 0; frame < 33; ++frame) {
      for (int i = 0; i < screen_columns * screen_rows; ++i) {
        const int k = frame * 2000 + i;
        model.set_cell(
            i % 80 + 1, i / 80 + 1,
            Cell{static_cast<std::uint8_t>(k & 0xFF), static_cast<std::uint8_t>(k >> 8)});
      }
      r.invalidate();
      std::string out;
      r.render(model, out);
      expect_no_stray_controls(out, e.charset);
      if (e.charset != Charset::utf8) {
        EXPECT_EQ(read_terminal_output(out, e.charset).glyph_bytes, 2000u);
      }
      for (const std::string& params : sgr_parameters(out))
        EXPECT_TRUE(colours_have_the_form(params, e.colours)) << params;
      term.feed(out);
      expect_same(model, term, e.charset);
      if (HasFailure()) return;
    }
  }
}

// The VGA colours as the terminal gets them: brown and light grey, which the
// 16 colours of a theme paint least like the VGA, in each mode.
TEST(Renderer, VgaColoursInEachMode) {
  struct Case {
    ColourMode mode;
    const char* brown_on_light_grey;
  };
  const Case cases[] = {
      {ColourMode::sixteen, "\x1b[0;33;47m"},
      {ColourMode::palette256, "\x1b[0;38;5;130;48;5;248m"},
      // The reset in a sequence of its own: mlterm drops one in which a
      // 24-bit foreground follows another parameter.
      {ColourMode::truecolor, "\x1b[0m\x1b[38;2;170;85;0;48;2;170;170;170m"},
  };
  for (const Case& c : cases) {
    TextScreen model;
    model.set_cell(1, 1, Cell{'x', 0x76});
    Renderer r({Charset::utf8, c.mode});
    std::string out;
    r.render(model, out);
    EXPECT_NE(out.find(c.brown_on_light_grey), std::string::npos) << out;
  }
}

// A steady pass turns the spinner: the same few bytes in every mode, since
// the terminal already has the colours and the graphic set.
TEST(Renderer, ASpinnerTurnCostsTheSameInEveryMode) {
  for (const TerminalEncoding e : every_encoding) {
    SCOPED_TRACE(encoding_name(e));
    TextScreen model;
    for (int x = 1; x <= 80; ++x) model.set_cell(x, 2, Cell{0xCD, 0x1F});
    Renderer r(e);
    std::string out;
    r.render(model, out);
    for (const char glyph : {'|', '/', '-', '\\', '|'}) {
      model.set_cell(4, 1, Cell{static_cast<std::uint8_t>(glyph), 0x07});
      out.clear();
      r.render(model, out);
    }
    EXPECT_EQ(out, "\b|");
  }
}

// A terminal smaller than 80x24 shows, in its last visible row, how large it
// is and how large it must be, in as many words as fit; 80x24 needs no
// notice, and a resize to a large enough size takes the notice away.
TEST(Renderer, SizeNoticeOnATerminalTooSmall) {
  struct Case {
    int columns, rows;
    const char* notice;  // nullptr: none
  };
  const Case cases[] = {
      {40, 12, "nodewatch needs 80x24, not 40x12"},
      {79, 25, "nodewatch needs 80x24: this terminal is 79x25"},
      {100, 23, "nodewatch needs 80x24: this terminal is 100x23"},
      {22, 6, "needs 80x24, not 22x6"},
      {20, 6, "needs 80x24"},
      {8, 3, "needs 80"},
      {80, 24, nullptr},
      {100, 30, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    TextScreen model;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) model.set_cell(x, y, Cell{'#', 0x1E});
    VtermScreen term(c.columns, c.rows);
    Renderer r;
    r.set_size(c.columns, c.rows);
    std::string out;
    r.render(model, out);
    term.feed(out);
    const int last = std::min(c.rows, 25);
    if (c.notice) {
      const std::string row = term.row_text(last);
      EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.notice);
      EXPECT_EQ(term.cell(1, last).bg, 4);
    }
    expect_same(model, term);
    term.resize(80, 25);
    r.set_size(80, 25);
    out.clear();
    r.render(model, out);
    term.feed(out);
    expect_same(model, term);
  }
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
      {"back one column: a backspace", {}, {{4, 1, blue}}, {{4, 1, {'/', 0x1F}}}, 2, "\b/"},
      {"back three columns: three backspaces",
       {},
       {{30, 1, blue}},
       {{28, 1, {'/', 0x1F}}},
       4,
       "\b\b\b/"},
      {"back along the row: a carriage return and the blanks before it sent again",
       {},
       {{8, 1, blue}},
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
// visible cell is still sent, a change beyond the terminal's width is not
// (nor one under the size notice, in the last row of a narrow terminal).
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
    const int last_row = columns < 80 ? 24 : 25;
    for (int y = 1; y <= last_row; ++y) {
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

// Another program left the terminal dirty: its text all over, its colours
// set, and the line-drawing set in G0 (where 'q' is a line). The first
// frame clears what lies outside our 80x25 and shows ours as the model
// holds it, letters as letters, in every character set and colour mode.
TEST(Renderer, TheFirstFrameShowsRightOnATerminalLeftDirty) {
  TextScreen model;
  for (int i = 0; i < screen_columns * screen_rows; ++i) {
    const std::uint8_t ch = "quiet xylophones, jumping quartz\xc4\xcd\xb0\xdb"[i % 36];
    model.set_cell(i % 80 + 1, i / 80 + 1, Cell{ch, static_cast<std::uint8_t>(0x17 + i % 3)});
  }
  std::string dirt = "\x1b[H";
  for (int y = 0; y < 30; ++y)
    dirt += "\x1b[" + std::to_string(y + 1) + "H" + std::string(100, 'q');
  dirt += "\x1b[5;33;41m\x1b(0";
  for (const TerminalEncoding e : every_encoding) {
    SCOPED_TRACE(encoding_name(e));
    VtermScreen term(100, 30, e.charset == Charset::cp437);
    term.feed(dirt);
    Renderer r(e);
    r.set_size(100, 30);
    std::string out;
    r.render(model, out);
    term.feed(out);
    expect_same(model, term, e.charset);
    std::string left;
    for (int y = 1; y <= 30; ++y)
      for (int x = 1; x <= 100; ++x)
        if ((x > screen_columns || y > screen_rows) && term.cell(x, y).ch != U' ')
          left = "text left at " + std::to_string(x) + "," + std::to_string(y);
    EXPECT_EQ(left, "");
    if (HasFailure()) return;
  }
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

// A screen as the monitor has it with two nodes off-hook: blinking black on
// light grey labels, a caller's white-on-light-grey text, the spinner.
TextScreen screen_with_blinking_labels() {
  TextScreen model;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) model.set_cell(x, y, Cell{0xB1, 0x19});
  auto put = [&](int x, int y, std::string_view text, std::uint8_t attr) {
    for (char ch : text) model.set_cell(x++, y, Cell{static_cast<std::uint8_t>(ch), attr});
  };
  put(15, 8, "OFF-HOOK", 0xF0);
  put(50, 17, "OFF-HOOK", 0xF0);
  put(50, 8, " IN USE ", 0x70);
  put(50, 9, "JOHN SMITH", 0x7F);
  put(4, 1, "|", 0x07);
  return model;
}

// Whether every cell of the emulator shows the model's, a blinking one as a
// soft blink shows it in the phase: its glyph, or a blank of its background,
// in its colours and never with the terminal's own blink.
::testing::AssertionResult shows_soft_phase(const TextScreen& model, const VtermScreen& term,
                                            bool shown) {
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      const Cell c = model.cell(x, y);
      const bool blinks = (c.attr & 0x80) != 0;
      const SeenCell seen = term.cell(x, y);
      const char32_t glyph = blinks && !shown ? U' ' : code_point(cp437_utf8(c.ch));
      if (seen.ch != glyph || seen.fg != (c.attr & 0x0F) || seen.bg != ((c.attr >> 4) & 7) ||
          seen.blink)
        return ::testing::AssertionFailure()
               << "cell " << x << "," << y << " shows U+" << std::hex << int(seen.ch) << std::dec
               << " fg " << seen.fg << " bg " << seen.bg << " blink " << seen.blink;
    }
  }
  return ::testing::AssertionSuccess();
}

bool sends_blink(std::string_view out) {
  for (const std::string& params : sgr_parameters(out))
    if (touches_blink(params)) return true;
  return false;
}

// A soft blink at the spinner's steps, half a second apart, in every
// character set and colour mode: the blinking cells show and hide by turns,
// every other cell stays as it is, the terminal's blink attribute is never
// sent, and a step costs the blinking cells' bytes alone, the same in every
// phase, with nothing else changing; the spinner's turn adds only its own.
TEST(Renderer, SoftBlinkShowsAndHidesOnlyTheBlinkingCells) {
  for (TerminalEncoding e : every_encoding) {
    e.blink = BlinkMode::soft;
    SCOPED_TRACE(encoding_name(e));
    const TextScreen model = screen_with_blinking_labels();
    VtermScreen term(80, 25, e.charset == Charset::cp437);
    Renderer r(e);
    std::string out(Renderer::enter_sequence);
    std::int64_t now = 1'000'000;
    r.render(model, out, now);
    EXPECT_FALSE(sends_blink(out));
    term.feed(out);
    EXPECT_TRUE(shows_soft_phase(model, term, true)) << "the first frame shows the labels";
    std::size_t step_bytes = 0;
    for (int step = 1; step <= 6; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      now += 500;
      out.clear();
      r.render(model, out, now);
      EXPECT_FALSE(sends_blink(out)) << out;
      term.feed(out);
      EXPECT_TRUE(shows_soft_phase(model, term, step % 2 == 0));
      // Two labels of eight cells: a move and eight glyphs each, and at the
      // first step their colours once (the terminal was left in another).
      EXPECT_LE(out.size(), 2 * (8u + 8u) + (step == 1 ? 40u : 0u)) << out;
      if (step > 2) {
        EXPECT_EQ(out.size(), step_bytes) << "a step costs the same in either phase";
      }
      step_bytes = out.size();
    }
    EXPECT_EQ(term.scrolled(), 0);
  }
}

// When the phase turns: at the first render at least the phase's length
// after it began, so a render in between (after a resize or a key) leaves it;
// cells that start to blink show at once; with no cell blinking a step sends
// nothing at all; a held blink shows its cells and stays.
TEST(Renderer, SoftBlinkPhases) {
  TextScreen model = screen_with_blinking_labels();
  VtermScreen term;
  Renderer r({Charset::utf8, ColourMode::palette256, BlinkMode::soft});
  std::string out;
  auto render_at = [&](std::int64_t now) {
    out.clear();
    r.render(model, out, now);
    term.feed(out);
  };
  render_at(0);
  EXPECT_TRUE(shows_soft_phase(model, term, true));
  render_at(Renderer::soft_blink_phase_ms - 1);
  EXPECT_TRUE(out.empty()) << "too soon to turn";
  render_at(500);
  EXPECT_TRUE(shows_soft_phase(model, term, false));
  render_at(700);
  EXPECT_TRUE(out.empty()) << "a render between steps";
  render_at(1000);
  EXPECT_TRUE(shows_soft_phase(model, term, true));

  // The labels go: they are sent once, and then a step costs nothing.
  for (int x = 15; x < 23; ++x) model.set_cell(x, 8, Cell{' ', 0x70});
  for (int x = 50; x < 58; ++x) model.set_cell(x, 17, Cell{' ', 0x70});
  render_at(1500);
  EXPECT_TRUE(shows_soft_phase(model, term, true));
  for (std::int64_t now = 2000; now <= 4000; now += 500) {
    render_at(now);
    EXPECT_TRUE(out.empty()) << "at " << now << ": " << out;
  }

  // A label that starts to blink shows at once, then hides at the next step.
  for (int x = 15; x < 23; ++x)
    model.set_cell(x, 8, Cell{static_cast<std::uint8_t>("OFF-HOOK"[x - 15]), 0xF0});
  render_at(4400);
  EXPECT_TRUE(shows_soft_phase(model, term, true));
  render_at(4900);
  EXPECT_TRUE(shows_soft_phase(model, term, false));

  // Held, the blink shows its cells from the next frame on.
  r.hold_blink();
  render_at(4950);
  EXPECT_TRUE(shows_soft_phase(model, term, true));
  render_at(5500);
  EXPECT_TRUE(out.empty());
}

// The terminal's blink, as before: the blink attribute goes out, and the
// cells stay as they are from step to step.
TEST(Renderer, TerminalBlinkSendsTheAttributeOnce) {
  const TextScreen model = screen_with_blinking_labels();
  VtermScreen term;
  Renderer r({Charset::utf8, ColourMode::sixteen, BlinkMode::terminal});
  std::string out;
  r.render(model, out, 0);
  EXPECT_TRUE(sends_blink(out));
  term.feed(out);
  expect_same(model, term);
  for (std::int64_t now = 500; now <= 2000; now += 500) {
    out.clear();
    r.render(model, out, now);
    EXPECT_TRUE(out.empty()) << out;
  }
}

// Which of red, green and blue a colour is made of: those at half its
// brightest or more, none for black. A terminal's 16 colours are not the
// VGA's, but each has the make of the VGA colour of its place: blue is
// blue, brown (the ECMA-48 yellow) is red and green.
int make_of(Rgb c) {
  const int top = std::max({c.r, c.g, c.b});
  if (top < 0x20) return 0;
  return (2 * c.r >= top ? 4 : 0) | (2 * c.g >= top ? 2 : 0) | (2 * c.b >= top ? 1 : 0);
}
int brightness(Rgb c) { return c.r + c.g + c.b; }

// In the 16 colours every DOS colour, as foreground and as background, is
// painted by the terminal's palette in a colour of its own make, and each
// bright one brighter than its dark one: the DOS order reaches the terminal
// as the colours it means, not as the ECMA-48 numbers of the same value.
TEST(Renderer, InSixteenColoursEveryDosColourIsPaintedAsItself) {
  TextScreen model;
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 8; ++bg)
      model.set_cell(fg + 1, bg + 1, Cell{'x', static_cast<std::uint8_t>(bg << 4 | fg)});
  VtermScreen term;
  Renderer r({Charset::utf8, ColourMode::sixteen});
  std::string out;
  r.render(model, out);
  term.feed(out);
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      const auto [seen_fg, seen_bg] = term.painted(fg + 1, bg + 1);
      EXPECT_EQ(make_of(seen_fg), make_of(vga_palette[fg])) << "foreground " << fg;
      EXPECT_EQ(make_of(seen_bg), make_of(vga_palette[bg])) << "background " << bg;
    }
  }
  for (int dark = 0; dark < 8; ++dark)
    EXPECT_GT(brightness(term.painted(dark + 9, 1).first),
              brightness(term.painted(dark + 1, 1).first))
        << "colour " << dark + 8 << " against " << dark;
}

}  // namespace
