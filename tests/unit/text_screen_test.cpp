/*
 * Checks the 80 by 25 text screen through its public calls: attributes, the window, the cursor,
 * console output with its controls, scrolling and erasing. Columns and rows count from 1; gotoxy
 * takes a position relative to the window, while cell, cursor_x and cursor_y speak of the whole
 * screen. Most tests set a window, write through put and read cells back, often just outside the
 * window to see that they were left alone. The last drives the screen and a simple model with the
 * same random operations and compares them after each one.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Control characters in the text act as they would on the console. The cast keeps a byte above
// 0x7F from arriving as a negative number where char is signed.
void put(TextScreen& s, const std::string& text) {
  for (char c : text) s.console_put(static_cast<std::uint8_t>(c));
}

TEST(TextScreen, StartsBlankLightGreyAtHomeWithFullWindow) {
  TextScreen s;
  EXPECT_EQ(s.attribute(), 0x07);
  EXPECT_EQ(s.cursor_x(), 1);
  EXPECT_EQ(s.cursor_y(), 1);
  EXPECT_EQ(s.text_window(), (TextWindow{1, 1, 80, 25}));
  // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(s.cell(x, y), (Cell{' ', 0x07}));
}

TEST(TextScreen, AttributeArithmetic) {
  struct Case {
    const char* name;
    int start;
    bool background;
    int colour;
    int expected;
  };
  // Bits 0 to 3 are the foreground, 4 to 6 the background and 7 the blink. Foreground 14 on 0x17
  // keeps 0x10 and gives 0x1E; 128 has only the blink bit, so 0x70 becomes 0xF0. A background
  // keeps its low three bits: 15 becomes 7, giving 0x70, and 8 becomes 0.
  const Case cases[] = {
      {"foreground keeps background", 0x17, false, 14, 0x1E},
      {"foreground 128 is blinking black", 0x70, false, 128, 0xF0},
      {"foreground drops bits 4-6 of the colour", 0x00, false, 0x7F, 0x0F},
      {"foreground replaces blink", 0x8F, false, 15, 0x0F},
      {"background keeps foreground and blink", 0x8F, true, 1, 0x9F},
      {"background 15 is light grey", 0x00, true, 15, 0x70},
      {"background 0 is black", 0x7F, true, 0, 0x0F},
      {"background 8 wraps to black", 0x70, true, 8, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen s;
    s.set_attribute(static_cast<std::uint8_t>(c.start));
    if (c.background)
      s.textbackground(c.colour);
    else
      s.textcolor(c.colour);
    EXPECT_EQ(s.attribute(), c.expected);
  }
}

TEST(TextScreen, GotoxyIsRelativeToTheWindowAndIgnoredOutsideIt) {
  struct Case {
    const char* name;
    TextWindow win;
    int x, y;
    int want_x, want_y;  // screen position after the move
  };
  // Inside the window at 13,23 a move to 2,2 lands on 13 + 2 - 1 = 14 and 23 + 2 - 1 = 24. That
  // window is 21 columns by 2 rows, so column 22 and row 3 are the first outside it. Setting the
  // window homes the cursor, so an ignored move shows as the window's top left corner.
  const Case cases[] = {
      {"full screen", {1, 1, 80, 25}, 31, 24, 31, 24},
      {"bottom-right corner", {1, 1, 80, 25}, 80, 25, 80, 25},
      {"column beyond the screen", {1, 1, 80, 25}, 81, 5, 1, 1},
      {"row beyond the screen", {1, 1, 80, 25}, 5, 26, 1, 1},
      {"column 0", {1, 1, 80, 25}, 0, 5, 1, 1},
      {"inside a window", {13, 23, 33, 24}, 2, 2, 14, 24},
      {"beyond a window's width", {13, 23, 33, 24}, 22, 1, 13, 23},
      {"beyond a window's height", {13, 23, 33, 24}, 1, 3, 13, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen s;
    s.window(c.win.left, c.win.top, c.win.right, c.win.bottom);
    s.gotoxy(c.x, c.y);
    EXPECT_EQ(s.cursor_x(), c.want_x);
    EXPECT_EQ(s.cursor_y(), c.want_y);
  }
}

TEST(TextScreen, WindowIsIgnoredWhenInvalidAndHomesTheCursorWhenSet) {
  // Each entry breaks one rule: left or top below 1, right or bottom past the screen, left beyond
  // right, top beyond bottom.
  const TextWindow invalid[] = {{0, 1, 80, 25}, {1, 0, 80, 25},  {1, 1, 81, 25},
                                {1, 1, 80, 26}, {20, 1, 10, 25}, {1, 20, 80, 10}};
  for (const TextWindow& w : invalid) {
    TextScreen s;
    // Away from home, so that a refused window which still homed the cursor would be noticed.
    s.gotoxy(5, 5);
    s.window(w.left, w.top, w.right, w.bottom);
    EXPECT_EQ(s.text_window(), TextWindow{});
    EXPECT_EQ(s.cursor_x(), 5);
  }
  TextScreen s;
  s.window(13, 23, 33, 24);
  EXPECT_EQ(s.cursor_x(), 13);
  EXPECT_EQ(s.cursor_y(), 23);
}

TEST(TextScreen, ConsoleOutputControls) {
  TextScreen s;
  s.window(10, 5, 20, 8);
  s.gotoxy(3, 2);  // screen 12,6
  // The a and b leave the cursor at column 14, and the line feed keeps it there, so c lands at
  // 14,7 and d beside it.
  put(s, "ab\ncd");
  EXPECT_EQ(s.cell(12, 6).ch, 'a');
  EXPECT_EQ(s.cell(13, 6).ch, 'b');
  EXPECT_EQ(s.cell(14, 7).ch, 'c') << "line feed goes down in the same column";
  put(s, "\rX");
  EXPECT_EQ(s.cell(10, 7).ch, 'X') << "carriage return goes to the window's left";
  // X left the cursor at column 11: the first backspace goes to 10, the other two have nowhere to
  // go, and Y replaces X.
  put(s, "\b\b\bY");
  EXPECT_EQ(s.cell(10, 7).ch, 'Y') << "backspace stops at the window's edge";
  put(s, "\a");
  EXPECT_EQ(s.take_beeps(), 1);
  EXPECT_EQ(s.cursor_x(), 11) << "the bell does not move the cursor";
  put(s, "\t");
  EXPECT_EQ(s.cell(11, 7).ch, '\t') << "a tab is a glyph";
}

TEST(TextScreen, ConsoleOutputWrapsAtTheWindowAndScrollsItAtTheBottom) {
  TextScreen s;
  s.set_cell(9, 5, Cell{'L', 0x07});   // left of the window: never touched
  s.set_cell(21, 5, Cell{'R', 0x07});  // right of it
  s.window(10, 5, 20, 6);
  // Turns the starting attribute 0x07 into 0x17, so rows blanked by a scroll can be told from
  // untouched ones.
  s.textbackground(1);
  put(s, "first line.");  // 11 glyphs fill row 5 exactly
  EXPECT_EQ(s.cursor_x(), 10);
  EXPECT_EQ(s.cursor_y(), 6);
  // The wrap happens as soon as the last column is filled, not when another glyph arrives, so the
  // full row has already moved up to row 5.
  put(s, "second row!");  // fills row 6, and the wrap scrolls the window
  EXPECT_EQ(s.cursor_y(), 6);
  EXPECT_EQ(s.cell(10, 5).ch, 's');
  EXPECT_EQ(s.cell(10, 6), (Cell{' ', 0x17})) << "new row blank in the current attribute";
  EXPECT_EQ(s.cell(9, 5).ch, 'L');
  EXPECT_EQ(s.cell(21, 5).ch, 'R');
  put(s, "\n");
  EXPECT_EQ(s.cell(10, 5), (Cell{' ', 0x17})) << "a line feed at the bottom scrolls too";
}

TEST(TextScreen, GlyphInTheBottomRightCornerScrollsTheFullScreen) {
  TextScreen s;
  // A marker in row 2, which must arrive in row 1 when the screen scrolls.
  s.set_cell(1, 2, Cell{'2', 0x07});
  s.gotoxy(80, 25);
  put(s, "Z");
  EXPECT_EQ(s.cell(80, 24).ch, 'Z');
  EXPECT_EQ(s.cell(1, 1).ch, '2');
  EXPECT_EQ(s.cursor_x(), 1);
  EXPECT_EQ(s.cursor_y(), 25);
}

TEST(TextScreen, ClreolBlanksToTheWindowEdgeInTheCurrentAttributeAndKeepsTheCursor) {
  TextScreen s;
  for (int x = 1; x <= 80; ++x) s.set_cell(x, 23, Cell{'#', 0x07});
  s.window(13, 23, 33, 24);
  s.set_attribute(0x00);
  // Column 3 of a window starting at 13 is screen column 15, so 15 to 33 are cleared while 14 and
  // 34 keep their marks.
  s.gotoxy(3, 1);
  s.clreol();
  EXPECT_EQ(s.cell(14, 23).ch, '#');
  for (int x = 15; x <= 33; ++x) EXPECT_EQ(s.cell(x, 23), (Cell{' ', 0x00}));
  EXPECT_EQ(s.cell(34, 23).ch, '#');
  EXPECT_EQ(s.cursor_x(), 15);
}

TEST(TextScreen, OutOfRangeAccessDoesNothing) {
  TextScreen s;
  s.set_cell(0, 1, Cell{'x', 1});
  s.set_cell(81, 1, Cell{'x', 1});
  s.set_cell(1, 26, Cell{'x', 1});
  EXPECT_EQ(s.cell(0, 0), Cell{});
  // Looks at the whole screen because a bad position could land elsewhere: with rows of 80 laid
  // end to end, column 81 of row 1 would be column 1 of row 2.
  for (const Cell& c : s.cells()) ASSERT_EQ(c, Cell{});
}

}  // namespace

// The screen keeps its rows in a table and remembers rows that are all one
// blank; whatever it is asked to do, it must show what a plain grid of cells
// would. Random scrolls (of the screen, of bands of whole rows, of windows),
// erases of rows, parts of rows and the whole screen, and single cells, most
// of them in a few attributes so that erases often find nothing to change.
TEST(TextScreen, ScrollsAndErasesShowWhatAPlainGridWould) {
  struct PlainGrid {
    Cell at[25][80];
    void set(int x, int y, Cell c) { at[y - 1][x - 1] = c; }
    void blank(int y, int left, int right, std::uint8_t attr) {
      for (int x = left; x <= right; ++x) set(x, y, Cell{' ', attr});
    }
    void scroll(const TextWindow& w, std::uint8_t attr) {
      // Since the array counts from 0, at[y] is the row below row y. Going from the top down reads
      // each row before it is overwritten; a window of one row skips the loop and is only blanked.
      for (int y = w.top; y < w.bottom; ++y)
        for (int x = w.left; x <= w.right; ++x) set(x, y, at[y][x - 1]);
      blank(w.bottom, w.left, w.right, attr);
    }
  };
  PlainGrid want{};
  for (auto& row : want.at)
    for (Cell& c : row) c = Cell{};
  TextScreen s;
  // A fixed seed repeats the same operations in each run, so the step in a failure message can be
  // reached again.
  std::uint32_t seed = 7;
  // Gives a number from 1 to n, and n must be at least 1. The low bits of such a generator repeat
  // quickly, so eight are dropped; the unsigned product wraps without harm.
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n)) + 1;
  };
  const std::uint8_t attrs[] = {0x07, 0x17, 0x70};
  for (int step = 0; step < 20000; ++step) {
    const std::uint8_t attr = attrs[next(3) - 1];
    const int y = next(25);
    const int op = next(6);
    switch (op) {
      case 1: {
        const int x = next(80);
        const Cell c{static_cast<std::uint8_t>(next(3) == 1 ? ' ' : 'A' + next(26)), attr};
        s.set_cell(x, y, c);
        want.set(x, y, c);
        break;
      }
      case 2: {
        // From y to 25: at y = 25 the call is next(1), which gives 25 again. The right edge below
        // is drawn the same way and stays within 80.
        const int bottom = y + next(26 - y) - 1;
        const bool whole_rows = next(2) == 1;
        const int left = whole_rows ? 1 : next(80);
        const int right = whole_rows ? 80 : left + next(81 - left) - 1;
        const TextWindow w{left, y, right, bottom};
        s.scroll_up(w, attr);
        want.scroll(w, attr);
        break;
      }
      case 3:
        s.scroll_up(TextWindow{}, attr);
        want.scroll(TextWindow{}, attr);
        break;
      case 4: {
        const int left = next(3) == 1 ? 1 : next(80);
        const int right = next(2) == 1 ? 80 : left + next(81 - left) - 1;
        s.blank(y, left, right, attr);
        want.blank(y, left, right, attr);
        break;
      }
      case 5:
        s.blank_all(attr);
        for (int row = 1; row <= 25; ++row) want.blank(row, 1, 80, attr);
        break;
      case 6:
        // No window is set in this test, so the move is in screen positions and clreol reaches
        // column 80.
        s.gotoxy(next(80), y);
        s.set_attribute(attr);
        s.clreol();
        want.blank(s.cursor_y(), s.cursor_x(), 80, attr);
        break;
    }
    for (int row = 1; row <= 25; ++row) {
      // Both ways of reading a cell, by row pointer and by position, must agree with the model.
      const Cell* cells = s.row(row);
      for (int x = 1; x <= 80; ++x) {
        const Cell w = want.at[row - 1][x - 1];
        if (cells[x - 1] == w && s.cell(x, row) == w) continue;
        // FAIL leaves the test at the first difference, before later steps can hide which
        // operation caused it. The attributes are cast to int because they would otherwise print
        // as characters.
        FAIL() << "step " << step << ": cell " << x << "," << row << " is '" << cells[x - 1].ch
               << "'/" << int(cells[x - 1].attr) << ", should be '" << w.ch << "'/" << int(w.attr);
      }
    }
  }
  // The flat view must come in screen order whatever order the rows are held in: cell 80 is the
  // first of the second row.
  const auto all = s.cells();
  for (int i = 0; i < 25 * 80; ++i) ASSERT_EQ(all[i], want.at[i / 80][i % 80]) << i;
}
