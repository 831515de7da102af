/*
 * Feeds byte strings to an AnsiStream and checks what they leave on the TextScreen behind it:
 * glyphs, attributes, the cursor and beeps. A Stream pairs the two and keeps its colours and
 * parser state for as long as it lives, so each table row gets a new one. The first two tests are
 * tables, one for the screen and one for the attribute alone; the later ones cover scrolling,
 * input split between writes, and oversized or random input.
 */
#include "console/ansi_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/vga_palette.h"

namespace {

// screen must be declared before out: members are built in declaration order, and out is given the
// screen it draws on.
struct Stream {
  TextScreen screen;
  AnsiStream out{screen};
};

// A cell to check, x the column and y the row, both from 1. ch has to be cast to std::uint8_t
// before it is compared: where char is signed, '\xff' is -1 while the cell holds 255.
struct Expect {
  int x, y;
  char ch;
  int attr;  // -1: any
};

TEST(AnsiStream, Sequences) {
  struct Case {
    const char* name;
    std::string input;
    int cursor_x, cursor_y;
    std::vector<Expect> cells;
    int stream_attr = -1;
  };
  // As wide as a row: written from column 1 it wraps at once and leaves the cursor at the start of
  // row 2, so a line feed after it goes on to row 3.
  const std::string eighty(80, 'x');
  // Attributes follow from the starting 0x07. ESC[44m asks for ANSI colour 4, blue, which is 1 in
  // the PC's order, so the attribute becomes 0x17; ESC[41m is red, 4 in that order, and gives
  // 0x47. The control byte row passes a length of 4, since a string built from the literal alone
  // would end at its zero byte.
  const Case cases[] = {
      {"plain text in light grey", "ab", 3, 1, {{1, 1, 'a', 0x07}, {2, 1, 'b', 0x07}}},
      {"line feed goes out as CR LF", "ab\ncd", 3, 2, {{1, 2, 'c', -1}}},
      {"80 glyphs then a line feed move two rows down", eighty + "\n", 1, 3, {{80, 1, 'x', -1}}},
      {"wrap is immediate after column 80", eighty + "y", 2, 2, {{1, 2, 'y', -1}}},
      {"cursor position", "\x1b[5;10HZ", 11, 5, {{10, 5, 'Z', -1}}},
      {"cursor position with f", "\x1b[5;10fZ", 11, 5, {{10, 5, 'Z', -1}}},
      {"missing and zero parameters mean 1", "\x1b[3;3H\x1b[;0HZ", 2, 1, {{1, 1, 'Z', -1}}},
      {"a row beyond 25 ignores the whole move", "\x1b[3;3H\x1b[26;1HZ", 4, 3, {{3, 3, 'Z', -1}}},
      {"a column beyond 80 is clamped", "\x1b[2;200HZ", 1, 3, {{80, 2, 'Z', -1}}},
      {"cursor up stops at the top", "\x1b[3;5H\x1b[9AZ", 6, 1, {{5, 1, 'Z', -1}}},
      {"cursor down stops at the bottom", "\x1b[30BZ", 2, 25, {{1, 25, 'Z', -1}}},
      {"cursor forward stops at column 80", "\x1b[100C", 80, 1, {}},
      {"cursor forward by the count", "\x1b[5CZ", 7, 1, {{6, 1, 'Z', -1}}},
      {"cursor back stops at column 1", "abc\x1b[9DZ", 2, 1, {{1, 1, 'Z', -1}}},
      {"save and restore the cursor", "\x1b[4;4H\x1b[s\x1b[9;9H\x1b[uZ", 5, 4, {{4, 4, 'Z', -1}}},
      {"restore keeps the colours", "\x1b[s\x1b[31m\x1b[uZ", 2, 1, {{1, 1, 'Z', 0x04}}},
      {"erase display clears in the current colours and homes",
       "abc\x1b[44m\x1b[2J",
       1,
       1,
       {{1, 1, ' ', 0x17}, {80, 25, ' ', 0x17}}},
      {"erase display with any parameter", "\x1b[5;5H\x1b[J", 1, 1, {}},
      {"erase line to column 80, cursor stays",
       "abcdef\x1b[3D\x1b[41m\x1b[K",
       4,
       1,
       {{3, 1, 'c', 0x07}, {4, 1, ' ', 0x47}, {80, 1, ' ', 0x47}}},
      {"wrap off keeps the cursor in column 80",
       "\x1b[=7l" + eighty + "yz",
       80,
       1,
       {{80, 1, 'z', -1}, {1, 2, ' ', -1}}},
      {"wrap on again", "\x1b[=7l\x1b[=7h" + eighty + "y", 2, 2, {{1, 2, 'y', -1}}},
      {"other modes are ignored", "\x1b[=3h\x1b[?25l" + eighty + "y", 2, 2, {{1, 2, 'y', -1}}},
      {"carriage return", "abc\rZ", 2, 1, {{1, 1, 'Z', -1}, {2, 1, 'b', -1}}},
      {"backspace stops at column 1", "a\b\bZ", 2, 1, {{1, 1, 'Z', -1}}},
      {"control bytes are glyphs",
       std::string("\x01\x1a\x00\t", 4),
       5,
       1,
       {{1, 1, '\x01', -1}, {2, 1, '\x1a', -1}, {3, 1, '\0', -1}, {4, 1, '\t', -1}}},
      {"byte 255 is a glyph", "\xff", 2, 1, {{1, 1, '\xff', -1}}},
      {"ESC and the byte after it are dropped",
       "\x1b(BZ",
       3,
       1,
       {{1, 1, 'B', -1}, {2, 1, 'Z', -1}}},
      {"unknown sequences are consumed",
       "\x1b[12;34zZ\x1b[1;2;3~Y",
       3,
       1,
       {{1, 1, 'Z', -1}, {2, 1, 'Y', -1}}},
      {"= and ? inside a sequence are skipped", "\x1b[?3;=4HZ", 5, 3, {{4, 3, 'Z', -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s;
    s.out.write(c.input);
    EXPECT_EQ(s.screen.cursor_x(), c.cursor_x);
    EXPECT_EQ(s.screen.cursor_y(), c.cursor_y);
    for (const Expect& e : c.cells) {
      const Cell got = s.screen.cell(e.x, e.y);
      EXPECT_EQ(got.ch, static_cast<std::uint8_t>(e.ch)) << "at " << e.x << "," << e.y;
      if (e.attr >= 0) {
        EXPECT_EQ(got.attr, e.attr) << "at " << e.x << "," << e.y;
      }
    }
  }
}

// Compares only the attribute and draws nothing. Bits 0 to 2 are the foreground, bit 3 is bright,
// bits 4 to 6 are the background and bit 7 is blink.
TEST(AnsiStream, Colours) {
  struct Case {
    const char* name;
    std::string sgr;
    int start;
    int expected;
  };
  // Reverse sets black on light grey and does not swap the colours: 0x8C keeps its bright and
  // blink bits, 0x88, and gains 0x70, giving 0xF8, where a swap would give 0xC8. In ;1 the empty
  // first parameter counts as 0, so 0x17 goes to 0x07 and then, with bright, to 0x0F.
  const Case cases[] = {
      {"reset", "0", 0xFF, 0x07},
      {"no parameter is reset", "", 0x1E, 0x07},
      {"bright", "1", 0x01, 0x09},
      {"underline is blue on the colour screen", "4", 0x7E, 0x79},
      {"blink", "5", 0x07, 0x87},
      {"reverse keeps bright and blink", "7", 0x8C, 0xF8},
      {"hidden clears both colours, keeps bright and blink", "8", 0x9F, 0x88},
      {"foreground red in DOS order", "31", 0x07, 0x04},
      {"foreground blue in DOS order", "34", 0x07, 0x01},
      {"foreground cyan", "36", 0x00, 0x03},
      {"foreground yellow", "33", 0x00, 0x06},
      {"bold survives a colour change", "1;32", 0x07, 0x0A},
      {"bold then colour then bold", "32;1", 0x07, 0x0A},
      {"background red", "41", 0x07, 0x47},
      {"background keeps blink", "44", 0x87, 0x97},
      {"several at once", "0;1;33;44", 0x00, 0x1E},
      {"unknown parameters are ignored", "2;3;9;38;48;90;100", 0x1E, 0x1E},
      {"empty parameters reset", ";1", 0x17, 0x0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s;
    // Reach the start attribute through the stream itself.
    const int fg = c.start & 7, bg = (c.start >> 4) & 7;
    // The colours are turned from the PC's order to ANSI's. For 0x1E, foreground 6 becomes 33,
    // background 1 becomes 44 and bit 3 adds ;1, so the sequence is ESC[0;33;44;1m.
    std::string setup = "\x1b[0;" + std::to_string(30 + dos_ansi_swap(fg)) + ";" +
                        std::to_string(40 + dos_ansi_swap(bg)) + (c.start & 8 ? ";1" : "") +
                        (c.start & 0x80 ? ";5" : "") + "m";
    s.out.write(setup);
    // Without the right start the expected value means nothing, so the test ends here.
    ASSERT_EQ(s.out.attribute(), c.start);
    s.out.write("\x1b[" + c.sgr + "m");
    EXPECT_EQ(s.out.attribute(), c.expected);
  }
}

TEST(AnsiStream, GlyphInTheBottomRightCornerScrollsTheScreen) {
  Stream s;
  // Z lands in row 25, column 80, and wraps at once, with no row below to go to. The screen moves
  // up instead, which puts Z in row 24 and drops the row that held "top".
  s.out.write("top\x1b[25;80H\x1b[44mZ");
  EXPECT_EQ(s.screen.cell(80, 24).ch, 'Z');
  EXPECT_EQ(s.screen.cell(1, 1).ch, ' ') << "row 1 scrolled away";
  EXPECT_EQ(s.screen.cell(1, 25), (Cell{' ', 0x17})) << "new row in the current colours";
  EXPECT_EQ(s.screen.cursor_x(), 1);
  EXPECT_EQ(s.screen.cursor_y(), 25);
}

TEST(AnsiStream, LineFeedOnTheLastRowScrolls) {
  Stream s;
  s.out.write("top\x1b[25;5H\n");
  EXPECT_EQ(s.screen.cell(1, 1).ch, ' ');
  EXPECT_EQ(s.screen.cursor_x(), 1);
  EXPECT_EQ(s.screen.cursor_y(), 25);
}

TEST(AnsiStream, BellBeepsWithoutMoving) {
  Stream s;
  s.out.write("a\a");
  EXPECT_EQ(s.screen.take_beeps(), 1);
  EXPECT_EQ(s.screen.cursor_x(), 2);
}

TEST(AnsiStream, SequencesSplitByteByByteGiveTheSameScreen) {
  // Split, each sequence is cut at every byte, so the parser's state and its half-read parameters
  // have to last from one write to the next. The 90 glyphs with wrap off keep overwriting column
  // 80.
  const std::string input =
      "\x1b[0;1;33;44mHello\x1b[10;20H\x1b[s\x1b[31mX\x1b[u\x1b[2CY\x1b[K\n\x1b[=7l" +
      std::string(90, '#') + "\x1b[=7h\x1b[3;4f\x1b[5m\x1b[12;34zZ\x1b(B";
  Stream whole, split;
  whole.out.write(input);
  for (char c : input) split.out.write(static_cast<std::uint8_t>(c));
  EXPECT_EQ(whole.screen.cells(), split.screen.cells());
  EXPECT_EQ(whole.screen.cursor_x(), split.screen.cursor_x());
  EXPECT_EQ(whole.out.attribute(), split.out.attribute());
}

TEST(AnsiStream, HostileInputIsConsumedWithoutHarm) {
  struct Case {
    const char* name;
    std::string input;
    // Where the cursor must be, and cells that must hold; 0 where the input
    // is random and only the stream's recovery can be known.
    int cursor_x = 0, cursor_y = 0;
    std::vector<Expect> cells = {};
  };
  // The seed is fixed and the standard sets std::mt19937's sequence, so the noise is the same in
  // each run.
  std::mt19937 rng(1234);
  std::string random_bytes(200000, '\0');
  for (char& c : random_bytes) c = static_cast<char>(rng() & 0xFF);
  std::string escapes_and_digits(100000, '\0');
  const char alphabet[] = "\x1b[;0123456789=?HfABCDJKmsuhl\n\r\b";
  // sizeof counts the literal's closing zero byte, so 1 is taken off to keep it out of the noise.
  for (char& c : escapes_and_digits) c = alphabet[rng() % (sizeof alphabet - 1)];
  std::string many_params = "\x1b[";
  for (int i = 0; i < 5000; ++i) many_params += "1;";
  many_params += "31mQ";
  const Case cases[] = {
      {"random bytes", random_bytes},
      {"escape-heavy noise", escapes_and_digits},
      // The count stops at its bound, not at what is left of it in 16 bits
      // (nothing), and the move at the edge; the Q in column 80 wraps at once.
      {"a parameter of 10,000 digits",
       "\x1b[1" + std::string(9999, '0') + "CQ",
       1,
       2,
       {{80, 1, 'Q', 0x07}, {79, 1, ' ', 0x07}}},
      // Bold from the kept ones; the red past them is dropped.
      {"thousands of parameters", many_params, 2, 1, {{1, 1, 'Q', 0x0F}}},
      {"a truncated sequence at the end", "abc\x1b[12;", 4, 1, {{3, 1, 'c', 0x07}}},
      {"only escapes", std::string(1000, '\x1b'), 1, 1, {{1, 1, ' ', 0x07}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s;
    s.out.write(c.input);
    if (c.cursor_x != 0) {
      EXPECT_EQ(s.screen.cursor_x(), c.cursor_x);
      EXPECT_EQ(s.screen.cursor_y(), c.cursor_y);
    }
    for (const Expect& e : c.cells) {
      EXPECT_EQ(s.screen.cell(e.x, e.y).ch, static_cast<std::uint8_t>(e.ch)) << e.x << "," << e.y;
      EXPECT_EQ(s.screen.cell(e.x, e.y).attr, e.attr) << e.x << "," << e.y;
    }
    // Whatever state the input left, a letter ends it; after that a sequence
    // is read afresh, with nothing of the input's parameters or colours
    // carried over.
    s.out.write("X\x1b[0m\x1b[12;34HOK");
    EXPECT_EQ(s.screen.cell(34, 12), (Cell{'O', 0x07}));
    EXPECT_EQ(s.screen.cell(35, 12), (Cell{'K', 0x07}));
    EXPECT_EQ(s.screen.cursor_x(), 36);
    EXPECT_EQ(s.screen.cursor_y(), 12);
  }
}

TEST(AnsiStream, HugeCountsMoveToTheEdge) {
  Stream s;
  s.out.write("\x1b[" + std::string(10000, '9') + "C");
  EXPECT_EQ(s.screen.cursor_x(), 80);
  s.out.write("\x1b[5;" + std::string(50, '9') + "H");
  EXPECT_EQ(s.screen.cursor_x(), 80);
  EXPECT_EQ(s.screen.cursor_y(), 5);
}

TEST(AnsiStream, ParametersBeyondTheLastKeptAreDropped) {
  Stream s;
  std::string sgr = "\x1b[";
  // Fills the kept places with resets, so the 31 after them would turn 0x07 into 0x04 if it were
  // read.
  for (int i = 0; i < AnsiStream::max_params; ++i) sgr += "0;";
  sgr += "31m";  // one past the kept ones
  s.out.write(sgr);
  EXPECT_EQ(s.out.attribute(), 0x07);
}

}  // namespace
