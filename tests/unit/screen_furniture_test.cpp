/*
 * Checks the background that draw_screen copies from kelvaret.ans, or from the built-in art when
 * there is no such file, and the spinner and clock drawn on top of it. Each case builds a fresh
 * ScreenDir, writes the file before anything is drawn, and then reads characters, attributes and
 * the cursor back from the console's screen. The spinner and clock tests set and read time through
 * the scripted device's now_ms.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

#include "screen/builtin_art.h"
#include "screen/draw_screen.h"
#include "screen/spinner_clock.h"
#include "tests/unit/board.h"

namespace {

// A clean console in a fresh directory, for the background screen.
struct ScreenDir {
  // Members are built in the order they are declared, so dir exists before cwd takes its path, and
  // device before console takes its address. Teardown runs backwards, cwd first and dir last, so
  // keep this order when adding a field.
  ScreenDir() : cwd(dir.path()) {}
  TextScreen& screen() { return console.screen(); }
  TempDir dir;
  ScriptedDevice device;
  Console console{&device};
  ScopedCwd cwd;
};

// The signs of life as a pass has them: the spinner, then the clock.
void spinner_and_clock(ScreenDir& s) {
  turn_spinner(s.console);
  draw_clock(s.console);
}

TEST(DrawScreen, CopiesTheFileInTextMode) {
  struct Case {
    const char* name;
    std::string file;
    int x, y;
    std::string shown;  // from x,y on
    int end_x, end_y;   // where the copy leaves the cursor
  };
  const Case cases[] = {
      {"stops at byte 26, so a SAUCE record never shows",
       "AB\x1a"
       "SAUCE00 title",
       1, 1, "AB ", 3, 1},
      {"byte 255 is shown and the copy goes on",
       "A\xff"
       "B",
       1, 1,
       "A\xff"
       "B",
       4, 1},
      {"CR LF endings", "one\r\ntwo\r\n", 1, 2, "two", 1, 3},
      {"LF endings give the same", "one\ntwo\n", 1, 2, "two", 1, 3},
      {"a lone CR is dropped too", "ab\rc", 1, 1, "abc", 4, 1},
      {"escape sequences are interpreted", "\x1b[3;5Hxy", 5, 3, "xy", 7, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenDir s;
    s.dir.write("kelvaret.ans", c.file);
    draw_screen(s.console);
    std::string got;
    // Columns count from 1 and blanks are compared too: the third character of "AB " checks that
    // column 3, where byte 26 ended the copy, still holds a blank.
    for (std::size_t i = 0; i < c.shown.size(); ++i)
      got += static_cast<char>(s.screen().cell(c.x + static_cast<int>(i), c.y).ch);
    EXPECT_EQ(got, c.shown);
    // The cursor tells what the cells cannot: after AB it must rest at column 3, while a byte 26
    // drawn as a blank would have moved it on to 4.
    EXPECT_EQ(s.screen().cursor_x(), c.end_x);
    EXPECT_EQ(s.screen().cursor_y(), c.end_y);
  }
}

TEST(DrawScreen, DrawsOverWhatIsThereWithoutClearing) {
  ScreenDir s;
  s.dir.write("kelvaret.ans", "\x1b[5CZ");
  s.screen().set_cell(1, 1, Cell{'K', 0x1F});
  // With the cursor far from home, the Z lands in column 6 of row 1 only if the copy first goes
  // back to 1,1 and then moves five to the right.
  s.screen().gotoxy(40, 10);
  draw_screen(s.console);
  EXPECT_EQ(s.screen().cell(1, 1), (Cell{'K', 0x1F}));
  EXPECT_EQ(s.screen().cell(6, 1).ch, 'Z') << "starts from the top-left corner";
}

struct ArtCell {
  int x, y;
  // The attribute holds the background in its high four bits and the foreground in its low four:
  // 0x6C is colour 12 on colour 6.
  std::uint8_t ch, attr;
};

TEST(DrawScreen, RealAnsiArtShowsAsTheConsoleDriverWouldShowIt) {
  struct Case {
    const char* file;
    std::vector<ArtCell> cells;
  };
  const Case cases[] = {
      // Row 6 fills column 80 and goes on in row 7 at once; the last line feed
      // scrolls the screen up one row.
      {"cl-al05.ans",
       {{80, 6, 0xDC, 0x08},
        {1, 7, 0xDF, 0x0E},
        {1, 8, 0xDB, 0x0E},
        {14, 17, 0x16, 0x05},
        {37, 23, 0x03, 0x0C},
        {34, 24, 0x16, 0x08}}},
      {"cl-al02.ans",
       {{20, 5, 0xB2, 0x6C}, {80, 12, 0xB2, 0x05}, {1, 13, 0xDB, 0x05}, {1, 15, 0xDB, 0x05}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScreenDir s;
    s.dir.write("kelvaret.ans", read_file(std::string(FIXTURES_DIR) + "/ansi/" + c.file));
    draw_screen(s.console);
    for (const ArtCell& a : c.cells) {
      EXPECT_EQ(s.screen().cell(a.x, a.y), (Cell{a.ch, a.attr})) << a.x << "," << a.y;
    }
  }
}

// The built-in copy is read from memory, the file from disk: both in text
// mode, so the one draws exactly what the other does.
TEST(DrawScreen, WithoutAScreenFileTheBuiltInArtIsDrawn) {
  EXPECT_EQ(builtin_art(), read_file(ART_FILE)) << "the program carries the art as shipped";
  // Returns the attribute left at the end along with the cells, so a difference in the final
  // colour counts even where no cell shows it.
  const auto drawn = [](bool from_file) {
    ScreenDir s;
    if (from_file) s.dir.write("kelvaret.ans", read_file(ART_FILE));
    draw_screen(s.console);
    return std::pair{s.screen().cells(), s.console.stdout_attribute()};
  };
  EXPECT_EQ(drawn(false), drawn(true));
}

// Only a missing file brings up the built-in art; one that exists but gives nothing to draw leaves
// the screen as a new TextScreen has it. The FIFO has no writer, so a plain blocking open for
// reading would hang here.
TEST(DrawScreen, AScreenFileThatIsThereButUnusableDrawsNothing) {
  struct Case {
    const char* name;
    void (*make)(const TempDir& dir);
  };
  const Case cases[] = {
      {"empty", [](const TempDir& d) { d.write("kelvaret.ans", ""); }},
      {"a directory", [](const TempDir& d) { d.mkdir("kelvaret.ans"); }},
      {"a FIFO", [](const TempDir& d) { mkfifo((d / "kelvaret.ans").c_str(), 0644); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenDir s;
    c.make(s.dir);
    draw_screen(s.console);
    EXPECT_EQ(s.screen().cells(), TextScreen().cells());
  }
}

TEST(SpinnerAndClock, SpinnerTurnsHalfASecondAStep) {
  ScreenDir s;
  std::vector<char> glyphs;
  std::vector<std::int64_t> when;
  // Runs once the device's time has moved on, so a start at 1000 gives 1500 as the first entry,
  // paired with the glyph shown during that wait.
  s.device.on_sleep = [&] {
    glyphs.push_back(static_cast<char>(s.device.last_frame.cell(spinner_at.x, spinner_at.y).ch));
    when.push_back(s.device.now_ms);
  };
  s.device.now_ms = 1000;
  spinner_and_clock(s);
  EXPECT_EQ(glyphs, (std::vector<char>{'|', '/', '-', '\\'}));
  EXPECT_EQ(when, (std::vector<std::int64_t>{1500, 2000, 2500, 3000}));
  EXPECT_EQ(s.screen().cell(spinner_at.x, spinner_at.y).ch, '\\')
      << "rests on the backslash between passes";
}

TEST(SpinnerAndClock, ClockShowsTheTimeOfDay) {
  struct Case {
    int hour, minute;
    const char* shown;
  };
  const Case cases[] = {{9, 5, " 9:05"}, {14, 30, "14:30"}, {0, 0, " 0:00"}, {23, 59, "23:59"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(clock_text(c.hour, c.minute), c.shown);
    ScreenDir s;
    // The clock is read after the spinner's two seconds.
    s.device.set_time(2026, 12, 22, c.hour, c.minute, 0);
    // For 9:05 the pass starts at 9:04:58, and four spinner steps of 500 ms bring it to 9:05:00. A
    // clock read before the spinner would show 9:04.
    s.device.now_ms -= 2000;
    spinner_and_clock(s);
    EXPECT_EQ(text_at(s.screen(), clock_at, clock_width), c.shown);
  }
}

TEST(SpinnerAndClock, SpinnerAndClockTakeTheColoursTheScreenFileLeft) {
  ScreenDir s;
  s.dir.write("kelvaret.ans", "\x1b[0;1;33;44m\x1b[2J");
  draw_screen(s.console);
  s.console.textcolor(0);  // the console's own colour does not matter
  s.console.textbackground(7);
  spinner_and_clock(s);
  // Worked out from the file's sequence: 44 gives a blue background, 0x10; 33 gives brown, 0x06;
  // and 1 adds the bright bit, 0x08. The console's own colours set above would have given 0x70.
  EXPECT_EQ(s.screen().cell(spinner_at.x, spinner_at.y).attr, 0x1E);
  for (int x = clock_at.x; x < clock_at.x + clock_width; ++x)
    EXPECT_EQ(s.screen().cell(x, clock_at.y).attr, 0x1E);
}

}  // namespace
