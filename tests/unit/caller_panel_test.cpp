#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/unit/board.h"

namespace {

constexpr int white_on_grey = panel_attr;

TEST(CallerPanel, FieldsGoWhereTheBoardOperatorLooksForThem) {
  TestBoard board;
  board.set(1, 'b');
  board.door_file(1, door("JOHN", "SMITH", "SPRINGFIELD, IL", "100", "45"));
  board.pass();
  const ScreenPos name = field_at(1, first_name);
  EXPECT_EQ(board.text(name, 4), "JOHN");
  EXPECT_EQ(board.attr(name.x + 4, name.y), 0x07) << "the column between the names is not written";
  EXPECT_EQ(board.text(name.x + 5, name.y, 5), "SMITH");
  EXPECT_EQ(board.field(1, security_level, 3), "100");
  EXPECT_EQ(board.field(1, minutes_left, 4), " 45 ");
  EXPECT_EQ(board.field(1, location, 15), "SPRINGFIELD, IL");
  for (int x = name.x; x < name.x + 4; ++x) EXPECT_EQ(board.attr(x, name.y), white_on_grey);
  EXPECT_EQ(board.attr(field_at(1, minutes_left)), white_on_grey);
}

TEST(CallerPanel, EachNodeUsesItsOwnOriginAndItsOwnFirstName) {
  for (int node = 1; node <= 4; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    TestBoard board;
    for (int n = 1; n <= 4; ++n) board.set(n, n == node ? 'b' : 'r');
    board.door_file(1, door("ALEXANDRA", "X", "", "1", "1"));  // longer first name on node 1
    board.door_file(node, door("ANN", "LEE", "PARIS", "20", "30"));
    board.pass();
    EXPECT_EQ(board.field(node, first_name, 7), "ANN LEE");
    EXPECT_EQ(board.field(node, security_level, 2), "20");
    EXPECT_EQ(board.field(node, minutes_left, 4), " 30 ");
    EXPECT_EQ(board.field(node, location, 5), "PARIS");
  }
}

TEST(CallerPanel, LongNamesAreWrittenInFull) {
  TestBoard board;
  board.set(1, 'b');
  board.door_file(1, door("ABCDEFGHIJKLMNOP", "Q", "", "1", "1"));  // 16 characters
  board.pass();
  EXPECT_EQ(board.field(1, first_name, 18), "ABCDEFGHIJKLMNOP Q");
}

// True for a cell outside the labels and outside node n's panel, which runs
// from the panel's column to its right edge.
bool outside_node(int node, int x, int y) {
  for (const NodePlaces& l : node_places)
    if (y == l.label.y && x >= l.label.x && x < l.label.x + label_width) return false;
  const NodePlaces& p = places_of(node);
  return !(y > p.panel.y && y <= p.panel.y + 3 && x >= p.panel.x && x <= p.panel_right);
}

TEST(CallerPanel, CallerTextIsCutAtThePanelEdge) {
  struct Case {
    const char* name;
    int node;
    std::string first, last, location, security;
    // What shows from the first name's column and from the location's, up to
    // the panel edge, and the level's first characters.
    std::string name_row, location_row, level;
    int years_on = 0;  // the clock moved on this long, for a long countdown
    const char* minutes = " 45 ";
  };
  const std::string f16(16, 'F'), l16(16, 'L'), l17(17, 'L'), f28(28, 'F'), f29(29, 'F');
  const std::string loc27(27, 'P'), loc30(30, 'P'), loc48 = std::string(44, 'P') + "WXYZ";
  const std::string loc49 = loc48 + "!", loc50 = loc49 + "?", f49(49, 'F');
  const Case cases[] = {
      {"node 1: the names fill the row exactly", 1, f16, l16, "HOME", "100", f16 + " " + l16,
       "HOME", "100"},
      {"node 1: a last name one column over", 1, f16, l17, "HOME", "100", f16 + " " + l16, "HOME",
       "100"},
      {"node 3: a location that fills the row exactly", 3, "A", "B", loc30, "100", "A B", loc30,
       "100"},
      {"node 3: a location one column over", 3, "A", "B", loc30 + "Q", "100", "A B", loc30, "100"},
      // 49 characters and their line feed fill a slot; a 50th goes on in the
      // next slot and moves the later lines down: the level shows line 10,
      // the minutes line 11.
      {"node 1: a 48-character location", 1, "A", "B", loc48, "100", "A B", loc48.substr(0, 30),
       "100"},
      {"node 1: a 49-character location is one line", 1, "A", "B", loc49, "100", "A B",
       loc49.substr(0, 30), "100"},
      {"node 1: a 50-character location takes two slots", 1, "A", "B", loc50, "100", "A B",
       loc50.substr(0, 30), "1", 0, " 100 "},
      // The last name would start past the edge, and the location is the
      // location, not the last name one line down.
      {"node 2: a 49-character first name is one line", 2, f49, "BROWN", "HOME", "100",
       f49.substr(0, 30), "HOME", "100"},
      {"node 2: a location that fills the row exactly", 2, "A", "B", loc27, "100", "A B", loc27,
       "100"},
      {"node 2: a location one column over", 2, "A", "B", loc27 + "Q", "100", "A B", loc27, "100"},
      {"node 2: a 49-character location is one line", 2, "A", "B", loc49, "100", "A B",
       loc49.substr(0, 27), "100"},
      {"node 2: a 50-character location takes two slots", 2, "A", "B", loc50, "100", "A B",
       loc50.substr(0, 27), "1", 0, " 100 "},
      {"node 4: the last name's column at the edge", 4, f28, "SMITH", "", "100", f28 + " S", "",
       "100"},
      {"node 4: the last name's column past the edge is not drawn", 4, f29, "SMITH", "", "100",
       f29 + " ", "", "100"},
      {"node 4: a level running into the minutes and the edge", 4, "A", "B", "",
       std::string(40, '9'), "A B", "", std::string(17, '9') + " 45 " + std::string(7, '9')},
      {"node 2: a countdown longer than the panel", 2, "A", "B", "", "1", "A B", "", "1", 1000,
       " -525948435"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard board;
    for (int n = 1; n <= 4; ++n) board.set(n, n == c.node ? 'b' : 'r');
    board.door_file(c.node, door(c.first, c.last, c.location, c.security, "45"));
    board.pass();
    if (c.years_on > 0) {
      board.device.set_time(2026 + c.years_on, 12, 22, 10, 0);
      board.pass();
    }
    const int right = places_of(c.node).panel_right;
    // What shows from a field's column to the panel edge.
    auto to_edge = [&](panel_field f) {
      const ScreenPos at = field_at(c.node, f);
      return board.text(at, right - at.x + 1);
    };
    auto padded = [&](const std::string& text, panel_field f) {
      std::string row = text;
      row.resize(static_cast<std::size_t>(right - field_at(c.node, f).x + 1), ' ');
      return row;
    };
    EXPECT_EQ(to_edge(first_name), padded(c.name_row, first_name));
    EXPECT_EQ(to_edge(location), padded(c.location_row, location));
    EXPECT_EQ(board.field(c.node, security_level, static_cast<int>(c.level.size())), c.level);
    EXPECT_EQ(board.field(c.node, minutes_left, static_cast<int>(strlen(c.minutes))), c.minutes);
    // Nothing wrapped onto another row, over the frame or into another panel
    // (the other nodes are ready and draw only their labels).
    std::string drawn;
    for (int cy = 1; cy <= screen_rows; ++cy)
      for (int cx = 1; cx <= screen_columns; ++cx)
        if (outside_node(c.node, cx, cy) && board.screen().cell(cx, cy) != Cell{})
          drawn += " " + std::to_string(cx) + "," + std::to_string(cy);
    EXPECT_EQ(drawn, "");
  }
}

// The first n lines of a door file, each with its line ending.
std::string first_lines(const std::string& file, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n && at != std::string::npos; ++i) at = file.find('\n', at) + 1;
  return file.substr(0, at);
}

// A board caught rewriting a door file, or writing a short one: a file with
// fewer lines than the minutes line is taken as not there yet. The panel
// keeps the last file read whole, all of its fields from that one file;
// what the pass saw (as --json and the session tracker take it) has no
// caller; and each new caller rings once, when their whole file is read.
TEST(CallerPanel, ADoorFileReadShortNeverMixesTwoCallers) {
  struct Caller {
    const char *first, *last, *location, *level, *minutes;
  };
  const Caller alice{"ALICE", "ADAMS", "AUSTIN", "90", "90"};
  const Caller bob{"BOB", "BROWN", "BOSTON", "20", "30"};
  const Caller alice_sysop{"ALICE", "ADAMS", "AUSTIN", "255", "90"};
  auto file_of = [](const Caller& c) {
    return door(c.first, c.last, c.location, c.level, c.minutes);
  };
  struct Step {
    std::string file;
    const Caller* shown;  // what the panel shows
    bool seen;            // the pass saw that caller, or none
    int rings;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"whole, then cut after line 9, then whole",
       {{file_of(alice), &alice, true, 1},
        {first_lines(file_of(bob), 9), &alice, false, 0},
        {file_of(bob), &bob, true, 1}}},
      {"whole, then a short one",
       {{file_of(alice), &alice, true, 1},
        {first_lines(file_of(bob), 11), &alice, false, 0},
        {first_lines(file_of(bob), 11), &alice, false, 0}}},
      {"whole, then another level only",
       {{file_of(alice), &alice, true, 1}, {file_of(alice_sysop), &alice_sysop, true, 0}}},
      {"a caller's first file cut short",
       {{first_lines(file_of(alice), 9), nullptr, false, 0}, {file_of(alice), &alice, true, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard board(panel_nodes, true);
    board.set(1, 'r');
    board.pass();
    board.set(1, 'b');
    int step_number = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(++step_number));
      board.door_file(1, step.file);
      board.pass();
      const Caller empty{"", "", "", "", ""};
      const Caller& shown = step.shown ? *step.shown : empty;
      const std::string names = std::string(shown.first) + (step.shown ? " " : "") + shown.last;
      EXPECT_EQ(board.field(1, first_name, 16), names + std::string(16 - names.size(), ' '));
      EXPECT_EQ(board.field(1, location, 8),
                shown.location + std::string(8 - strlen(shown.location), ' '));
      EXPECT_EQ(board.field(1, security_level, 4),
                shown.level + std::string(4 - strlen(shown.level), ' '));
      if (step.shown) {
        EXPECT_EQ(board.field(1, minutes_left, 4), " " + std::string(shown.minutes) + " ");
      }
      const std::optional<CallerRecord> seen = board.seen(1).caller;
      EXPECT_EQ(seen.has_value(), step.seen);
      if (seen && step.shown) {
        EXPECT_EQ(seen->first_name, shown.first);
        EXPECT_EQ(seen->last_name, shown.last);
        EXPECT_EQ(seen->location, shown.location);
        EXPECT_EQ(std::to_string(seen->security_level.value_or(-1)), shown.level);
        EXPECT_EQ(std::to_string(seen->minutes_left.value_or(-1)), shown.minutes);
      }
      EXPECT_EQ(board.screen().take_beeps(), step.rings);
    }
  }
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
  TestBoard board;
  board.set(1, 'b');
  for (const Step& s : steps) {
    SCOPED_TRACE(s.shown);
    board.device.set_time(2026, 12, 22, s.hour, s.minute, 30);
    board.door_file(1, door("JOHN", "SMITH", "HOME", "100", s.minutes_line));
    board.pass();
    EXPECT_EQ(board.field(1, minutes_left, static_cast<int>(strlen(s.shown))), s.shown);
  }
}

// The countdown starts afresh for every caller, and with the bell asked for,
// every new caller rings it once, when their door file is read: a node
// turning in use, or another name in the door file of a node that stayed in
// use.
TEST(CallerPanel, EveryNewCallerGetsAFreshCountdownAndOneBell) {
  struct Step {
    char state;  // the node's semaphores, as TestBoard::set takes them
    const char* first;
    const char* last;
    const char* minutes;  // line 12
    int clock_minute;     // past 10:00
    const char* shown;    // the minutes field, when in use
    int rings;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"the same name with changed minutes",
       {{'b', "JOHN", "SMITH", "45", 0, " 45 ", 0}, {'b', "JOHN", "SMITH", "99", 10, " 35 ", 0}}},
      {"a new name between passes",
       {{'b', "JOHN", "SMITH", "45", 0, " 45 ", 0}, {'b', "ANN", "LEE", "60", 20, " 60 ", 1}}},
      {"a new last name alone",
       {{'b', "JOHN", "SMITH", "45", 0, " 45 ", 0}, {'b', "JOHN", "DOE", "30", 20, " 30 ", 1}}},
      {"ready between callers",
       {{'b', "JOHN", "SMITH", "45", 0, " 45 ", 0},
        {'r', "JOHN", "SMITH", "45", 10, nullptr, 0},
        {'b', "ANN", "LEE", "60", 20, " 60 ", 1}}},
      {"off-hook between callers",
       {{'b', "JOHN", "SMITH", "45", 0, " 45 ", 0},
        {'-', "JOHN", "SMITH", "45", 10, nullptr, 0},
        {'b', "ANN", "LEE", "60", 20, " 60 ", 1}}},
      {"the same caller again after ready",
       {{'b', "JOHN", "SMITH", "45", 0, " 45 ", 0},
        {'r', "JOHN", "SMITH", "45", 10, nullptr, 0},
        {'b', "JOHN", "SMITH", "45", 20, " 45 ", 1}}},
      {"a caller who logs on while the monitor watches",
       {{'r', "JOHN", "SMITH", "45", 0, nullptr, 0},
        {'b', "ANN", "LEE", "60", 1, " 60 ", 1},
        {'b', "ANN", "LEE", "60", 2, " 59 ", 0}}},
      {"a new caller whose door file is not there yet rings once it can be read",
       {{'r', "JOHN", "SMITH", "45", 0, nullptr, 0},
        {'b', nullptr, nullptr, nullptr, 1, nullptr, 0},
        {'b', "ANN", "LEE", "60", 2, " 60 ", 1},
        {'b', "ANN", "LEE", "60", 3, " 59 ", 0}}},
  };
  for (const bool bell : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (bell ? ", with the bell" : ", without the bell"));
      TestBoard board(panel_nodes, bell);
      for (const Step& step : c.steps) {
        SCOPED_TRACE("at 10:" + std::to_string(step.clock_minute));
        board.device.set_time(2026, 12, 22, 10, step.clock_minute, 30);
        board.set(1, step.state);
        board.dir.remove("n1/dorinfo1.def");
        if (step.first) board.door_file(1, door(step.first, step.last, "HOME", "10", step.minutes));
        board.pass();
        if (step.shown) {
          EXPECT_EQ(board.field(1, minutes_left, static_cast<int>(strlen(step.shown))), step.shown);
        }
        EXPECT_EQ(board.screen().take_beeps(), bell ? step.rings : 0);
      }
    }
  }
}

TEST(CallerPanel, TheCountdownRunsOnAcrossMidnight) {
  TestBoard board;
  board.set(1, 'b');
  board.door_file(1, door("NIGHT", "OWL", "", "1", "30"));
  board.device.set_time(2026, 12, 22, 23, 50);
  board.pass();
  EXPECT_EQ(board.field(1, minutes_left, 4), " 30 ");
  board.device.set_time(2026, 12, 23, 0, 5);
  board.pass();
  EXPECT_EQ(board.field(1, minutes_left, 4), " 15 ");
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
    TestBoard board;
    board.set(1, 'b');
    board.door_file(1, door("A", "B", "", "1", c.line));
    board.pass();
    EXPECT_EQ(board.field(1, minutes_left, static_cast<int>(strlen(c.shown))), c.shown);
  }
}

TEST(CallerPanel, ShorterTextsLeaveNoTailsOfLongerOnes) {
  TestBoard board;
  board.set(1, 'b');
  board.door_file(1, door("ALEXANDER", "MACDONALDSON", "SAN FRANCISCO, CA", "32000", "100"));
  board.pass();
  board.device.set_time(2026, 12, 22, 11, 35);  // 100 minutes on: 5 left
  board.set(1, 'r');
  board.pass();
  board.set(1, 'b');
  board.door_file(1, door("BOB", "LEE", "ROME", "5", "5"));
  board.pass();
  EXPECT_EQ(board.field(1, first_name, 30), "BOB LEE" + std::string(23, ' '));
  EXPECT_EQ(board.field(1, security_level, 5), "5    ");
  EXPECT_EQ(board.field(1, minutes_left, 6), " 5    ");
  EXPECT_EQ(board.field(1, location, 20), "ROME" + std::string(16, ' '));
  // MACDONALDSON stood in the twelve columns after "ALEXANDER ": they show
  // the background again.
  const ScreenPos name = field_at(1, first_name);
  for (int x = name.x + 10; x < name.x + 22; ++x)
    EXPECT_EQ(board.screen().cell(x, name.y), board.model.background[cell_index(x, name.y)])
        << "given back at " << x;

  // And within one caller, as the countdown gets shorter.
  board.device.set_time(2026, 12, 22, 11, 35);
  board.door_file(1, door("BOB", "LEE", "ROME", "5", "100"));
  board.set(1, 'r');
  board.pass();
  board.set(1, 'b');
  board.pass();
  EXPECT_EQ(board.field(1, minutes_left, 6), " 100  ");
  board.device.set_time(2026, 12, 22, 13, 10);
  board.pass();
  EXPECT_EQ(board.field(1, minutes_left, 6), " 5    ");
}

TEST(CallerPanel, CallerTextIsShownAsGlyphsNeverAsControls) {
  TestBoard board;
  board.set(2, 'b');
  // Read as controls, the backspaces would put the Z into node 1's panel.
  const std::string first = "A\x1b[2J\a" + std::string(12, '\b') + "Z%s%n";
  board.door_file(2, door(first, "L", "", "1", "9"));
  board.pass();
  const ScreenPos name = field_at(2, first_name);
  const int length = static_cast<int>(first.size());
  EXPECT_EQ(board.text(name, length), first);
  EXPECT_EQ(board.screen().take_beeps(), 0);
  EXPECT_EQ(board.text(name.x + length + 1, name.y, 1), "L");
  // Where the Z would have gone: twelve columns back from after the A.
  EXPECT_EQ(board.text(name.x + 1 - 12, name.y, 1), " ") << "node 1's panel is untouched";
}

TEST(CallerPanel, OffHookBlanksThePanel) {
  TestBoard board;
  board.set(1, 'b');
  board.door_file(
      1, door("ABCDEFGHIJKLMNOPQRST", "LONGLASTNAME", "A VERY LONG LOCATION NAME", "12345", "999"));
  board.pass();
  board.set(1, '-');
  board.pass();
  EXPECT_EQ(board.label(1), "OFF-HOOK");
  const NodePlaces& p = places_of(1);
  for (int y = p.panel.y + 1; y <= p.panel.y + 3; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    for (int x = p.panel.x; x <= p.panel_right; ++x)
      EXPECT_EQ(board.screen().cell(x, y).ch, ' ') << x;
  }
  const ScreenPos name = field_at(1, first_name);
  EXPECT_EQ(board.attr(name), white_on_grey) << "blanked in white on light grey";
  EXPECT_EQ(board.attr(name.x + 14, name.y), white_on_grey) << "at least 15 columns";
}

// Going off-hook blanks fixed widths whether or not a caller was ever drawn
// there: over the background a node shows from the start, exactly these
// columns turn blank, and the columns beside them keep what they had.
TEST(CallerPanel, OffHookBlanksFixedWidthsOfEachField) {
  struct Case {
    const char* name;
    panel_field field;
    int width;
  };
  const Case cases[] = {
      {"name row", first_name, 15},
      {"security level", security_level, 5},
      {"location", location, 15},
      {"minutes left", minutes_left, 5},
  };
  for (int node = 1; node <= 4; ++node) {
    TestBoard board;
    for (int y = 1; y <= screen_rows; ++y)
      for (int x = 1; x <= screen_columns; ++x) board.screen().set_cell(x, y, Cell{'#', 0x07});
    board.pass();  // every node off-hook
    for (const Case& c : cases) {
      SCOPED_TRACE("node " + std::to_string(node) + ", " + c.name);
      const ScreenPos at = field_at(node, c.field);
      EXPECT_EQ(board.text(at.x, at.y, c.width), std::string(c.width, ' '));
      for (int x = at.x; x < at.x + c.width; ++x)
        EXPECT_EQ(board.attr(x, at.y), white_on_grey) << x;
      EXPECT_EQ(board.text(at.x - 1, at.y, 1), "#") << "the column before is kept";
      EXPECT_EQ(board.text(at.x + c.width, at.y, 1), "#") << "the column after is kept";
    }
  }
}

TEST(CallerPanel, AReadyNodeKeepsItsLastCaller) {
  TestBoard board;
  board.set(3, 'b');
  board.door_file(3, door("JOHN", "SMITH", "HOME", "100", "45"));
  board.pass();
  board.set(3, 'r');
  board.door_file(3, door("OTHER", "PERSON", "ELSEWHERE", "1", "1"));
  board.pass();
  EXPECT_EQ(board.field(3, first_name, 10), "JOHN SMITH");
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
    TestBoard board;
    board.set(1, 'b');
    board.door_file(1, door("JOHN", "SMITH", "HOME", "100", "45"));
    board.pass();
    c.make(board.dir);
    board.pass();
    EXPECT_EQ(board.field(1, first_name, 10), "JOHN SMITH");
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
    TestBoard board;
    board.set(4, 'b');
    board.dir.write(std::string("n4/") + c.file_name, c.file);
    board.pass();
    EXPECT_EQ(board.field(4, first_name, static_cast<int>(strlen(c.names))), c.names);
    EXPECT_EQ(board.field(4, location, static_cast<int>(strlen(c.location))), c.location);
  }
}

// Boards that name door files by node write node 2's as "DORINFO2.DEF"; it
// is read when the directory has no dorinfo1.def.
TEST(CallerPanel, DoorFilesNamedByNode) {
  struct Case {
    const char* name;
    int node;
    std::vector<std::pair<const char*, const char*>>
        files;          // name in the node's directory, first name
    const char* shown;  // the names on the panel
  };
  const Case cases[] = {
      {"dorinfo1.def", 2, {{"dorinfo1.def", "ONE"}}, "ONE X"},
      {"DORINFO2.DEF", 2, {{"DORINFO2.DEF", "TWO"}}, "TWO X"},
      {"dorinfo4.def", 4, {{"dorinfo4.def", "FOUR"}}, "FOUR X"},
      {"both: dorinfo1.def wins", 2, {{"DORINFO2.DEF", "TWO"}, {"dorinfo1.def", "ONE"}}, "ONE X"},
      {"both in upper case", 3, {{"DORINFO1.DEF", "ONE"}, {"DORINFO3.DEF", "THREE"}}, "ONE X"},
      {"neither", 2, {}, ""},
      {"another node's number", 3, {{"DORINFO2.DEF", "TWO"}}, ""},
      // A dorinfo1.def that cannot be read counts as absent, as every watched
      // file does.
      {"dorinfo1.def a directory", 2, {{"dorinfo1.def/", ""}, {"dorinfo2.def", "TWO"}}, "TWO X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard board;
    board.set(c.node, 'b');
    const std::string dir = "n" + std::to_string(c.node) + "/";
    for (const auto& [file, first] : c.files) {
      const std::string name = file;
      if (name.ends_with('/'))
        board.dir.mkdir(dir + name);
      else
        board.dir.write(dir + name, door(first, "X", "HOME", "10", "20"));
    }
    board.pass();
    EXPECT_EQ(board.field(c.node, first_name, 8), (c.shown + std::string(8, ' ')).substr(0, 8));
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
    TestBoard board;
    board.set(1, 'b');
    board.door_file(1, c.file);
    board.pass();
    EXPECT_EQ(board.field(1, first_name, 5), c.first);
    EXPECT_EQ(slot_text(board.model.watch(1).door_file, minutes_slot).size(),
              c.file.size() > 1000 ? 49u : 7u);
  }
}

}  // namespace
