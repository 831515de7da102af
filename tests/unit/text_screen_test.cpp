#include "shell/console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void put(TextScreen& s, const std::string& text) {
  for (char c : text) s.console_put(static_cast<std::uint8_t>(c));
}

TEST(TextScreen, StartsBlankLightGreyAtHomeWithFullWindow) {
  TextScreen s;
  EXPECT_EQ(s.attribute(), 0x07);
  EXPECT_EQ(s.cursor_x(), 1);
  EXPECT_EQ(s.cursor_y(), 1);
  EXPECT_EQ(s.text_window(), (TextWindow{1, 1, 80, 25}));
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
  const TextWindow invalid[] = {{0, 1, 80, 25}, {1, 0, 80, 25},  {1, 1, 81, 25},
                                {1, 1, 80, 26}, {20, 1, 10, 25}, {1, 20, 80, 10}};
  for (const TextWindow& w : invalid) {
    TextScreen s;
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
  put(s, "ab\ncd");
  EXPECT_EQ(s.cell(12, 6).ch, 'a');
  EXPECT_EQ(s.cell(13, 6).ch, 'b');
  EXPECT_EQ(s.cell(14, 7).ch, 'c') << "line feed goes down in the same column";
  put(s, "\rX");
  EXPECT_EQ(s.cell(10, 7).ch, 'X') << "carriage return goes to the window's left";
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
  s.textbackground(1);
  put(s, "first line.");  // 11 glyphs fill row 5 exactly
  EXPECT_EQ(s.cursor_x(), 10);
  EXPECT_EQ(s.cursor_y(), 6);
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
  for (const Cell& c : s.cells()) ASSERT_EQ(c, Cell{});
}

}  // namespace
