// The one place where the tests write out columns and rows: the screen as
// the manual's map has it, read off a whole monitor run with a caller on
// every node and the quit question up. Every other test reads the places
// from the program's table, so this is what pins the table to the map.

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/board.h"

namespace {

TEST(ScreenMap, EverythingShowsWhereTheManualSaysItDoes) {
  TestBoard board;
  board.dir.write("kelvaret.ans", "");  // no background: the edges show as blanks
  const char* const first[] = {"JOHN", "ANN", "BOB", "EVE"};
  const char* const last[] = {"SMITH", "LEE", "ROSS", "WEST"};
  // Locations longer than any panel, to show its right edge.
  const std::string location(40, 'L');
  for (int n = 1; n <= 4; ++n) {
    board.set(n, 'b');
    board.door_file(n, door(first[n - 1], last[n - 1], location, "100", "45"));
  }
  // q typed during the first pass's spinner; the end of input answers it.
  board.device.on_sleep = [&] {
    if (board.device.sleeps == 2) board.device.keys = {'q'};
    if (board.device.sleeps == 4) board.device.end_after_keys = true;
  };
  EXPECT_EQ(run_nodewatch(board.device, {"4"}), 0);
  const TextScreen& s = board.device.last_frame;

  struct Case {
    const char* name;
    int x, y;
    std::string shown;
  };
  const std::string l30(30, 'L'), l27(27, 'L');
  // clang-format off
  const Case cases[] = {
      {"spinner",                 4,  1, "\\"},
      {"clock",                  70,  1, "10:00"},
      {"node 1 label",           15,  8, " IN USE "},
      {"node 1 names",           14,  9, "JOHN SMITH"},
      {"node 1 security level",  16, 10, "100"},
      {"node 1 minutes left",    33, 10, " 45 "},
      {"node 1 location to 46",  17, 11, l30 + " "},
      {"node 2 label",           50,  8, " IN USE "},
      {"node 2 names",           50,  9, "ANN LEE"},
      {"node 2 security level",  52, 10, "100"},
      {"node 2 minutes left",    69, 10, " 45 "},
      {"node 2 location to 79",  53, 11, l27 + " "},
      {"node 3 label",           15, 17, " IN USE "},
      {"node 3 names",           14, 18, "BOB ROSS"},
      {"node 3 security level",  16, 19, "100"},
      {"node 3 minutes left",    33, 19, " 45 "},
      {"node 3 location to 46",  17, 20, l30 + " "},
      {"node 4 label",           50, 17, " IN USE "},
      {"node 4 names",           50, 18, "EVE WEST"},
      {"node 4 security level",  52, 19, "100"},
      {"node 4 minutes left",    69, 19, " 45 "},
      {"node 4 location to 79",  53, 20, l27 + " "},
      {"key hint",               31, 24, "Press 'q' to quit!"},
      {"quit question",          13, 23, "Are You Sure? Y/N"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_at(s, c.x, c.y, static_cast<int>(c.shown.size())), c.shown);
  }
}

// The quit question's window runs from column 13 to 33: N blanks it all, in
// black, and nothing beside it.
TEST(ScreenMap, TheQuitWindowIsColumns13To33) {
  TestBoard board(1);
  TextScreen after;
  board.device.on_sleep = [&] {
    if (board.device.sleeps == 2) board.device.keys = {'q', 'n'};
    if (board.device.sleeps == 5) after = board.device.last_frame;
    if (board.device.sleeps == 6) board.device.end_after_keys = true;
  };
  EXPECT_EQ(run_nodewatch(board.device, {"1"}), 0);
  EXPECT_EQ(after.cell(12, 23).attr, 0x07);
  for (int x = 13; x <= 33; ++x) EXPECT_EQ(after.cell(x, 23).attr, 0x00) << x;
  EXPECT_EQ(after.cell(34, 23).attr, 0x07);
}

}  // namespace
