#include <gtest/gtest.h>
#include <sys/stat.h>

#include "nodes/check_node.h"
#include "nodes/print_text.h"
#include "tests/unit/board.h"

namespace {

// One pass of the node watch, without the spinner's pauses.
void pass() {
  check_node();
  get_user_info();
}

constexpr int white_on_grey = 0x7F;

TEST(CallerPanel, FieldsGoWhereTheBoardOperatorLooksForThem) {
  Board board;
  board.set(1, 'b');
  board.door_file(1, door("JOHN", "SMITH", "SPRINGFIELD, IL", "100", "45"));
  pass();
  EXPECT_EQ(board.text(14, 9, 4), "JOHN");
  EXPECT_EQ(board.attr(18, 9), 0x07) << "the column between the names is not written";
  EXPECT_EQ(board.text(19, 9, 5), "SMITH");
  EXPECT_EQ(board.text(16, 10, 3), "100");
  EXPECT_EQ(board.text(33, 10, 4), " 45 ");
  EXPECT_EQ(board.text(17, 11, 15), "SPRINGFIELD, IL");
  for (int x = 14; x <= 17; ++x) EXPECT_EQ(board.attr(x, 9), white_on_grey);
  EXPECT_EQ(board.attr(33, 10), white_on_grey);
}

TEST(CallerPanel, EachNodeUsesItsOwnOriginAndItsOwnFirstName) {
  struct Case {
    int node, x, y;
  };
  const Case cases[] = {{1, 14, 8}, {2, 50, 8}, {3, 14, 17}, {4, 50, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE("node " + std::to_string(c.node));
    Board board;
    for (int n = 1; n <= 4; ++n) board.set(n, n == c.node ? 'b' : 'r');
    board.door_file(1, door("ALEXANDRA", "X", "", "1", "1"));  // longer first name on node 1
    board.door_file(c.node, door("ANN", "LEE", "PARIS", "20", "30"));
    pass();
    EXPECT_EQ(board.text(c.x, c.y + 1, 7), "ANN LEE");
    EXPECT_EQ(board.text(c.x + 2, c.y + 2, 2), "20");
    EXPECT_EQ(board.text(c.x + 19, c.y + 2, 4), " 30 ");
    EXPECT_EQ(board.text(c.x + 3, c.y + 3, 5), "PARIS");
  }
}

TEST(CallerPanel, LongNamesAreWrittenInFull) {
  Board board;
  board.set(1, 'b');
  board.door_file(1, door("ABCDEFGHIJKLMNOP", "Q", "", "1", "1"));  // 16 characters
  pass();
  EXPECT_EQ(board.text(14, 9, 18), "ABCDEFGHIJKLMNOP Q");
}

TEST(CallerPanel, AFirstNameRunningPastColumn80OnNode2) {
  Board board;
  board.set(2, 'b');
  // 30 characters and the line feed: the last name's column would be 81.
  board.door_file(2, door(std::string(30, 'F'), "SMITH", "", "1", "1"));
  pass();
  EXPECT_EQ(board.text(50, 9, 30), std::string(30, 'F'));
  // The move is ignored: the last name goes on where the first name's line feed
  // left the cursor, one row down in column 80, and wraps.
  EXPECT_EQ(board.text(80, 10, 1), "S");
  EXPECT_EQ(board.text(1, 11, 4), "MITH");
}

TEST(CallerPanel, AShortDoorFileKeepsTheMinutesSlotItHad) {
  Board board;
  board.set(1, 'b');
  const std::string eleven = "B\nS\nO\nCOM1\n38400\n0\nJOHN\nSMITH\nHOME\n1\n100\n";
  board.door_file(1, eleven);
  pass();
  EXPECT_EQ(board.text(33, 10, 3), " 0 ") << "a slot never filled converts to 0";
  EXPECT_EQ(user_time[0].user_minutes, 0);

  board.door_file(1, door("JOHN", "SMITH", "HOME", "100", "45"));
  pass();
  board.set(1, 'r');  // between callers
  pass();
  board.set(1, 'b');
  board.door_file(1, eleven);
  pass();
  EXPECT_EQ(user_time[0].user_minutes, 45) << "line 12 of the earlier file is still there";
  EXPECT_EQ(board.text(33, 10, 4), " 45 ");
}

TEST(CallerPanel, TheCountdownRunsByTheClock) {
  struct Step {
    int hour, minute;
    const char* minutes_line;
    const char* shown;
  };
  const Step steps[] = {
      {10, 0, "45", " 45 "},
      {10, 30, "45", " 15 "},
      {10, 40, "120", " 5 "},  // a changed line 12 while the end time is set changes nothing
      {10, 50, "45", " -5 "},
  };
  Board board;
  board.set(1, 'b');
  for (const Step& s : steps) {
    SCOPED_TRACE(s.shown);
    board.device.set_time(2026, 12, 22, s.hour, s.minute, 30);
    board.door_file(1, door("JOHN", "SMITH", "HOME", "100", s.minutes_line));
    pass();
    EXPECT_EQ(board.text(33, 10, static_cast<int>(strlen(s.shown))), s.shown);
  }
}

TEST(CallerPanel, EveryNewCallerGetsAFreshCountdown) {
  struct Case {
    const char* name;
    char between;  // what the node shows between the two callers
  };
  const Case cases[] = {{"ready between callers", 'r'}, {"off-hook between callers", '-'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.set(1, 'b');
    board.door_file(1, door("JOHN", "SMITH", "HOME", "100", "45"));
    pass();
    board.device.set_time(2026, 12, 22, 10, 20);
    board.set(1, c.between);
    pass();
    board.set(1, 'b');
    board.door_file(1, door("ANN", "LEE", "PARIS", "20", "60"));
    pass();
    EXPECT_EQ(board.text(33, 10, 4), " 60 ");
  }
}

TEST(CallerPanel, TheCountdownRunsOnAcrossMidnight) {
  Board board;
  board.set(1, 'b');
  board.door_file(1, door("NIGHT", "OWL", "", "1", "30"));
  board.device.set_time(2026, 12, 22, 23, 50);
  pass();
  EXPECT_EQ(board.text(33, 10, 4), " 30 ");
  board.device.set_time(2026, 12, 23, 0, 5);
  pass();
  EXPECT_EQ(board.text(33, 10, 4), " 15 ");
}

TEST(CallerPanel, MinutesAreCutToSixteenBits) {
  struct Case {
    const char* line;
    const char* shown;
  };
  const Case cases[] = {{"32767", " 32767 "}, {"70000", " 4464 "}, {"40000", " -25536 "},
                        {"  +12x", " 12 "},   {"abc", " 0 "},      {"-7", " -7 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Board board;
    board.set(1, 'b');
    board.door_file(1, door("A", "B", "", "1", c.line));
    pass();
    EXPECT_EQ(board.text(33, 10, static_cast<int>(strlen(c.shown))), c.shown);
  }
}

TEST(CallerPanel, ShorterTextsLeaveNoTailsOfLongerOnes) {
  Board board;
  board.set(1, 'b');
  board.door_file(1, door("ALEXANDER", "MACDONALDSON", "SAN FRANCISCO, CA", "32000", "100"));
  pass();
  board.device.set_time(2026, 12, 22, 11, 35);  // 100 minutes on: 5 left
  board.set(1, 'r');
  pass();
  board.set(1, 'b');
  board.door_file(1, door("BOB", "LEE", "ROME", "5", "5"));
  pass();
  EXPECT_EQ(board.text(14, 9, 30), "BOB LEE" + std::string(23, ' '));
  EXPECT_EQ(board.text(16, 10, 5), "5    ");
  EXPECT_EQ(board.text(33, 10, 6), " 5    ");
  EXPECT_EQ(board.text(17, 11, 20), "ROME" + std::string(16, ' '));
  for (int x = 24; x <= 35; ++x) EXPECT_EQ(board.attr(x, 9), white_on_grey) << "blanked at " << x;

  // And within one caller, as the countdown gets shorter.
  board.device.set_time(2026, 12, 22, 11, 35);
  board.door_file(1, door("BOB", "LEE", "ROME", "5", "100"));
  board.set(1, 'r');
  pass();
  board.set(1, 'b');
  pass();
  EXPECT_EQ(board.text(33, 10, 6), " 100  ");
  board.device.set_time(2026, 12, 22, 13, 10);
  pass();
  EXPECT_EQ(board.text(33, 10, 6), " 5    ");
}

TEST(CallerPanel, CallerTextIsShownAsGlyphsNeverAsControls) {
  Board board;
  board.set(2, 'b');
  // Read as controls, the backspaces would put the Z into node 1's panel.
  const std::string first = "A\x1b[2J\a" + std::string(12, '\b') + "Z%s%n";
  board.door_file(2, door(first, "L", "", "1", "9"));
  pass();
  EXPECT_EQ(board.text(50, 9, static_cast<int>(first.size())), first);
  EXPECT_EQ(board.screen().take_beeps(), 0);
  EXPECT_EQ(board.text(50 + static_cast<int>(first.size()) + 1, 9, 1), "L");
  EXPECT_EQ(board.text(39, 9, 1), " ") << "node 1's panel is untouched";
}

TEST(CallerPanel, OffHookBlanksThePanel) {
  Board board;
  board.set(1, 'b');
  board.door_file(
      1, door("ABCDEFGHIJKLMNOPQRST", "LONGLASTNAME", "A VERY LONG LOCATION NAME", "12345", "999"));
  pass();
  board.set(1, '-');
  pass();
  EXPECT_EQ(board.text(15, 8, 8), "OFF-HOOK");
  for (int y = 9; y <= 11; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    for (int x = 14; x <= 50; ++x) EXPECT_EQ(board.screen().cell(x, y).ch, ' ') << x;
  }
  EXPECT_EQ(board.attr(14, 9), white_on_grey) << "blanked in white on light grey";
  EXPECT_EQ(board.attr(28, 9), white_on_grey) << "at least 15 columns";
}

TEST(CallerPanel, AReadyNodeKeepsItsLastCaller) {
  Board board;
  board.set(3, 'b');
  board.door_file(3, door("JOHN", "SMITH", "HOME", "100", "45"));
  pass();
  board.set(3, 'r');
  board.door_file(3, door("OTHER", "PERSON", "ELSEWHERE", "1", "1"));
  pass();
  EXPECT_EQ(board.text(14, 18, 10), "JOHN SMITH");
}

TEST(CallerPanel, DoorFilesThatCannotBeReadLeaveThePanelAsItWas) {
  struct Case {
    const char* name;
    void (*make)(const TempDir& dir);
  };
  const Case cases[] = {
      {"deleted", [](const TempDir& d) { d.remove("n1/dorinfo1.def"); }},
      {"a FIFO",
       [](const TempDir& d) {
         d.remove("n1/dorinfo1.def");
         mkfifo((d / "n1/dorinfo1.def").c_str(), 0644);
       }},
      {"a directory",
       [](const TempDir& d) {
         d.remove("n1/dorinfo1.def");
         d.mkdir("n1/dorinfo1.def");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.set(1, 'b');
    board.door_file(1, door("JOHN", "SMITH", "HOME", "100", "45"));
    pass();
    c.make(board.dir);
    pass();
    EXPECT_EQ(board.text(14, 9, 10), "JOHN SMITH");
  }
}

TEST(CallerPanel, DoorFilesAsBoardsWriteThem) {
  struct Case {
    const char* name;
    std::string file;
    const char* file_name;
    const char* names;
    const char* location;
  };
  const Case cases[] = {
      {"upper case with CR LF", door("JOHN", "SMITH", "DALLAS, TX", "50", "60"), "dorinfo1.def",
       "JOHN SMITH", "DALLAS, TX"},
      {"empty last name", door("SYSOP", "", "LOCAL", "255", "999"), "dorinfo1.def", "SYSOP ",
       "LOCAL"},
      {"empty location", door("ANN", "LEE", "", "20", "30"), "dorinfo1.def", "ANN LEE", ""},
      {"upper-case file name", door("DOS", "BOARD", "RENO", "10", "20"), "DORINFO1.DEF",
       "DOS BOARD", "RENO"},
      {"line feeds only", "B\nS\nO\nCOM0\n0\n0\nLF\nONLY\nUNIX\n1\n5\n7\n", "dorinfo1.def",
       "LF ONLY", "UNIX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.set(4, 'b');
    board.dir.write(std::string("n4/") + c.file_name, c.file);
    pass();
    EXPECT_EQ(board.text(50, 18, static_cast<int>(strlen(c.names))), c.names);
    EXPECT_EQ(board.text(53, 20, static_cast<int>(strlen(c.location))), c.location);
  }
}

TEST(CallerPanel, LongDoorFilesAreReadOnlyAsFarAsTheyAreShown) {
  struct Case {
    const char* name;
    std::string file;
    const char* first;
  };
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "LINE" + std::to_string(i) + "\r\n";
  std::string megabyte(1 << 20, 'M');
  const Case cases[] = {
      {"20 lines", twenty, "LINE7"},
      // One endless line fills 49 characters a slot; slot 6 is its 7th piece.
      {"1 MB on one line", megabyte, "MMMMM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.set(1, 'b');
    board.door_file(1, c.file);
    pass();
    EXPECT_EQ(board.text(14, 9, 5), c.first);
    EXPECT_EQ(strlen(node_1_dorinfo.info[11].data()), c.file.size() > 1000 ? 49u : 7u);
  }
}

}  // namespace
