// The caller panels on the real binary, with its clock set and moved from
// outside (libfaketime): callers appear under their nodes, minutes count down
// by the clock, panels blank when a node goes off-hook, and whatever a caller
// put in the door file stays text.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/board.h"

namespace {

// A caller's fields, white on light grey, in their places on the panel.
struct Caller {
  std::string first, last, location, security, minutes;
};

bool field_shows(const VtermScreen& s, ScreenPos at, std::string_view text) {
  const int len = static_cast<int>(utf8_length(text));
  if (text_at(s, at, len) != text) return false;
  for (int i = 0; i < len; ++i) {
    const SeenCell c = s.cell(at.x + i, at.y);
    if (c.fg != panel_colour || c.bg != light_grey || c.blink) return false;
  }
  return true;
}

// Name, security level and location of the caller on node n (the minutes
// count down, so they are checked on their own).
bool caller_shows(const VtermScreen& s, int node, const Caller& c) {
  const ScreenPos name = field_at(node, first_name);
  const ScreenPos last{name.x + static_cast<int>(utf8_length(c.first)) + 1, name.y};  // one apart
  return field_shows(s, name, c.first) && field_shows(s, last, c.last) &&
         field_shows(s, field_at(node, security_level), c.security) &&
         field_shows(s, field_at(node, location), c.location);
}

bool minutes_show(const VtermScreen& s, int node, std::string_view shown) {
  return field_shows(s, field_at(node, minutes_left), shown);
}

std::string door_of(const Caller& c) {
  return door(c.first, c.last, c.location, c.security, c.minutes);
}

// Real boards allow longer texts than a panel holds: each stops at its
// panel's right edge, and the frame and the other panels stay as they were.
TEST(CallerPanel, CallersAppearUnderTheirNodesWithinOnePass) {
  const Caller callers[4] = {
      {"JOHN", "SMITH", "ST. JOHN'S, NEWFOUNDLAND AND LABRADOR", "100", "45"},
      {"MARY-JANE", "VAN DER BERG", "ROTTERDAM", "255", "120"},
      {"ALEXANDRA", "WOLFESCHLEGELSTEINHAUSENBERGERDORFF", "ST. JOHN'S, NEWFOUNDLAND", "10", "7"},
      {"Q", "X", "PORT-AUX-FRANCAIS, KERGUELEN ISLANDS", "0", "-3"},
  };
  const Caller shown[4] = {
      {"JOHN", "SMITH", "ST. JOHN'S, NEWFOUNDLAND AND L", "100", "45"},
      callers[1],
      {"ALEXANDRA", "WOLFESCHLEGELSTEINHAUSE", "ST. JOHN'S, NEWFOUNDLAND", "10", "7"},
      {"Q", "X", "PORT-AUX-FRANCAIS, KERGUELE", "0", "-3"},
  };
  const char* minutes[4] = {" 45 ", " 120 ", " 7 ", " -3 "};
  E2eBoard b;
  b.copy_art();
  b.fake_clock("2026-01-01 10:00:10");
  for (int n = 1; n <= 4; ++n) {
    b.set(n, 'r');
    b.door_file(n, door_of(callers[n - 1]));
  }
  PtySession s(b.options());
  ASSERT_TRUE(wait_for_label(s, 4, " READY! ")) << b.diagnostics(s);
  // Ready nodes show no caller, door file or not.
  EXPECT_FALSE(s.screen().contains("JOHN"));
  // The frames beside the panels and the columns that follow each, on the
  // panels' rows and the row below.
  auto frame_cells = [&] {
    std::vector<std::tuple<char32_t, int, int, bool>> cells;
    for (const NodePlaces& p : node_places) {
      for (int y = p.panel.y + 1; y <= p.panel.y + 4; ++y) {
        for (int x : {p.panel.x - 1, p.panel_right + 1, p.panel_right + 2}) {
          if (x > screen_columns) continue;
          const SeenCell c = s.screen().cell(x, y);
          cells.emplace_back(c.ch, c.fg, c.bg, c.blink);
        }
      }
    }
    return cells;
  };
  const auto frame = frame_cells();

  for (int n = 1; n <= 4; ++n) b.set(n, 'b');
  ASSERT_TRUE(wait_for_label(s, 4, " IN USE ")) << b.diagnostics(s);
  // The pass that first sees a node in use reads its caller, and the panel
  // reaches the terminal with the label.
  EXPECT_TRUE(s.wait_until(
      [&] {
        for (int n = 1; n <= 4; ++n)
          if (!caller_shows(s.screen(), n, shown[n - 1]) ||
              !minutes_show(s.screen(), n, minutes[n - 1]))
            return false;
        return true;
      },
      passes(1)))
      << b.diagnostics(s);
  for (int n = 1; n <= 4; ++n) EXPECT_TRUE(label_shows(s.screen(), n, " IN USE ")) << n;
  EXPECT_TRUE(s.screen().contains(std::string(key_hint)));
  EXPECT_TRUE(frame_cells() == frame) << b.diagnostics(s);
}

// The minutes left count down by the clock from the first sighting, across
// midnight too, whatever the door file says meanwhile.
struct ClockStep {
  const char* clock;         // moved here, or nullptr
  const char* door_minutes;  // line 12 rewritten to this, or nullptr
  const char* shown;         // then the minutes field shows this
  const char* clock_shown;   // and the clock this
};
struct Countdown {
  const char* name;
  const char* start;
  const char* minutes;
  const char* shown;
  std::vector<ClockStep> steps;
};
const Countdown countdowns[] = {
    {"10 00 to 10 30 to 10 50",
     "2026-01-01 10:00:10",
     "45",
     " 45 ",
     {{"2026-01-01 10:30:10", nullptr, " 15 ", "10:30"},
      {"2026-01-01 10:50:10", nullptr, " -5 ", "10:50"}}},
    {"across midnight",
     "2026-01-01 23:50:10",
     "30",
     " 30 ",
     {{"2026-01-02 00:05:10", nullptr, " 15 ", " 0:05"}}},
    {"line 12 rewritten while the caller is on",
     "2026-01-01 10:00:10",
     "45",
     " 45 ",
     {{"2026-01-01 10:10:10", "99", " 35 ", "10:10"}}},
};

E2E_PRINTS_NAME(Countdown)

class CallerCountdown : public ::testing::TestWithParam<Countdown> {};

TEST_P(CallerCountdown, FollowsTheClock) {
  const Countdown& c = GetParam();
  E2eBoard b;
  b.fake_clock(c.start);
  b.set(1, 'b');
  Caller caller{"JOHN", "SMITH", "SPRINGFIELD, IL", "100", c.minutes};
  b.door_file(1, door_of(caller));
  PtySession s(b.options({"1"}));
  ASSERT_TRUE(s.wait_until([&] { return minutes_show(s.screen(), 1, c.shown); }, passes(2)))
      << b.diagnostics(s);
  for (const ClockStep& step : c.steps) {
    SCOPED_TRACE(step.shown);
    if (step.door_minutes) {
      caller.minutes = step.door_minutes;
      b.door_file(1, door_of(caller));
    }
    if (step.clock) b.fake_clock(step.clock);
    EXPECT_TRUE(s.wait_until(
        [&] {
          return minutes_show(s.screen(), 1, step.shown) &&
                 text_at(s.screen(), clock_at, clock_width) == step.clock_shown;
        },
        passes(2)))
        << b.diagnostics(s);
  }
}

INSTANTIATE_TEST_SUITE_P(CallerPanel, CallerCountdown, ::testing::ValuesIn(countdowns),
                         E2E_CASE_NAMES);

// The len cells from a field's column plus dx: all blank on light grey.
bool blank_on_grey(const VtermScreen& s, int node, panel_field f, int dx, int len) {
  const ScreenPos at = field_at(node, f);
  for (int i = 0; i < len; ++i) {
    const SeenCell c = s.cell(at.x + dx + i, at.y);
    if (c.ch != U' ' || c.bg != light_grey) return false;
  }
  return true;
}

TEST(CallerPanel, OffHookBlanksEverythingTheCallerCovered) {
  E2eBoard b;
  b.fake_clock("2026-01-01 10:00:10");
  b.set(3, 'b');
  const Caller caller{"BARTHOLOMEW-ALEXANDER", "SMITH", "LLANFAIRPWLLGWYNGYLL, WALES", "100",
                      "1000"};
  b.door_file(3, door_of(caller));
  PtySession s(b.options({"3"}));
  ASSERT_TRUE(s.wait_until(
      [&] { return caller_shows(s.screen(), 3, caller) && minutes_show(s.screen(), 3, " 1000 "); },
      passes(2)))
      << b.diagnostics(s);

  b.set(3, '-');
  const int first = static_cast<int>(caller.first.size());
  EXPECT_TRUE(s.wait_until(
      [&] {
        const VtermScreen& v = s.screen();
        return label_shows(v, 3, "OFF-HOOK") && blank_on_grey(v, 3, first_name, 0, first) &&
               blank_on_grey(v, 3, first_name, first + 1, 5) &&
               blank_on_grey(v, 3, security_level, 0, 5) &&
               blank_on_grey(v, 3, minutes_left, 0, 6) &&
               blank_on_grey(v, 3, location, 0, static_cast<int>(caller.location.size()));
      },
      passes(2)))
      << b.diagnostics(s);
}

// A board goes from in use to ready between callers: the next caller gets
// minutes of their own, and nothing of the earlier caller's longer texts.
TEST(CallerPanel, NextCallerAfterReadyStartsAfreshWithNoLeftovers) {
  E2eBoard b;
  b.fake_clock("2026-01-01 10:00:10");
  const Caller before{"ALEXANDER", "GRAHAM", "EDINBURGH, SCOTLAND", "1000", "120"};
  const Caller after{"BOB", "LEE", "ROME", "5", "5"};
  b.set(1, 'b');
  b.door_file(1, door_of(before));
  PtySession s(b.options({"1"}));
  ASSERT_TRUE(s.wait_until(
      [&] { return caller_shows(s.screen(), 1, before) && minutes_show(s.screen(), 1, " 120 "); },
      passes(2)))
      << b.diagnostics(s);

  b.set(1, 'r');
  ASSERT_TRUE(wait_for_label(s, 1, " READY! ")) << b.diagnostics(s);
  b.fake_clock("2026-01-01 10:20:10");
  b.door_file(1, door_of(after));
  b.set(1, 'b');
  EXPECT_TRUE(s.wait_until(
      [&] {
        const VtermScreen& v = s.screen();
        // BOB and LEE, then blanks where ALEXANDER's tail, GRAHAM, the
        // longer level, place and minutes were; the gap after ALEXANDER
        // was never written and is left out.
        return caller_shows(v, 1, after) && minutes_show(v, 1, " 5 ") &&
               blank_on_grey(v, 1, first_name, 3, 1) && blank_on_grey(v, 1, first_name, 7, 2) &&
               blank_on_grey(v, 1, first_name, 10, 6) &&
               blank_on_grey(v, 1, security_level, 1, 3) &&
               blank_on_grey(v, 1, minutes_left, 3, 2) && blank_on_grey(v, 1, location, 4, 15);
      },
      passes(2)))
      << b.diagnostics(s);
}

// What a caller typed for a name goes to the terminal as glyphs: no escape
// sequence, control byte or C1 control of it reaches the terminal, nothing
// beeps, nothing moves, and a per-cent sign is only a per-cent sign.
TEST(CallerPanel, CallerTextNeverReachesTheTerminalAsControls) {
  E2eBoard b;
  b.fake_clock("2026-01-01 10:00:10");
  const std::string hostile =
      "\x1b]2;PWNED\x07\x1b[2J%s%n\x08\x08\x0e\x0f\x9b"
      "1m";
  // The same bytes as the PC shows them (CP437): ESC is a left arrow, BEL a
  // bullet, BS an inverse bullet, SO and SI notes and a sun, 0x9B a cent.
  const std::string glyphs =
      "\u2190]2;PWNED\u2022\u2190[2J%s%n\u25d8\u25d8\u266b\u263c\u00a2"
      "1m";
  b.set(1, 'b');
  b.door_file(1, door(hostile, "\x1b[6nRED",
                      "\x1b"
                      "c\x1b[?1049h",
                      "\a\a\a", "30"));
  const Caller neighbour{"JOHN", "SMITH", "SPRINGFIELD, IL", "100", "45"};
  b.set(2, 'b');
  b.door_file(2, door_of(neighbour));
  PtySession s(b.options({"2"}));
  const Caller shown{glyphs, "\u2190[6nRED", "\u2190c\u2190[?1049h", "\u2022\u2022\u2022", "30"};
  ASSERT_TRUE(s.wait_until(
      [&] { return caller_shows(s.screen(), 1, shown) && minutes_show(s.screen(), 1, " 30 "); },
      passes(2)))
      << b.diagnostics(s);
  // Another pass, drawn over what was there.
  s.pump(pass);
  EXPECT_TRUE(caller_shows(s.screen(), 1, shown)) << b.diagnostics(s);
  EXPECT_TRUE(caller_shows(s.screen(), 2, neighbour)) << b.diagnostics(s);
  EXPECT_EQ(terminal_output_problem(s.output(), Charset::utf8, OutputScope::session), "");
  EXPECT_EQ(s.screen().bells(), 0);
  EXPECT_TRUE(s.running());
}

// Door files as boards write them.
struct DoorCase {
  const char* name;
  std::string contents;
  Caller shown;
  const char* minutes;
};
const DoorCase door_cases[] = {
    {"13 lines CR LF, no last name, no location",
     door("JOHN", "", "", "30", "60"),
     {"JOHN", "", "", "30", ""},
     " 60 "},
    {"12 lines LF, local caller",
     "KELVARET BBS\nSYSOP\n\n0\n0 BAUD,N,8,1\n0\nSYSOP\n\nOSLO, NORWAY\n2\n255\n32767\n",
     {"SYSOP", "", "OSLO, NORWAY", "255", ""},
     " 32767 "},
    {"mixed case",
     "Kelvaret BBS\r\nJane\r\nDoe\r\nCOM2\r\n14400 BAUD,N,8,1\r\n0\r\nMary\r\nO'Brien\r\n"
     "Cork, Ireland\r\n1\r\n20\r\n15\r\n",
     {"Mary", "O'Brien", "Cork, Ireland", "20", ""},
     " 15 "},
};

E2E_PRINTS_NAME(DoorCase)

class RealisticDoorFile : public ::testing::TestWithParam<DoorCase> {};

TEST_P(RealisticDoorFile, ShowsTheCaller) {
  const DoorCase& c = GetParam();
  E2eBoard b;
  b.fake_clock("2026-01-01 10:00:10");
  b.set(4, 'b');
  b.door_file(4, c.contents);
  PtySession s(b.options({"4"}));
  EXPECT_TRUE(s.wait_until(
      [&] {
        return caller_shows(s.screen(), 4, c.shown) && minutes_show(s.screen(), 4, c.minutes);
      },
      passes(2)))
      << b.diagnostics(s);
  // Line ends never show as glyphs (CR would be a note, LF an inverse circle).
  EXPECT_FALSE(s.screen().contains("\u266a"));
  EXPECT_FALSE(s.screen().contains("\u25d9"));
}

INSTANTIATE_TEST_SUITE_P(CallerPanel, RealisticDoorFile, ::testing::ValuesIn(door_cases),
                         E2E_CASE_NAMES);

// With --bell the terminal's bell rings once for each new caller: not for one
// already on line at start-up, once for a node that turns in use, once for a
// new name on a node that stays in use, and never in steady passes. Without
// it nothing rings.
struct BellCase {
  const char* name;
  std::vector<std::string> args;
  int rings;  // for each new caller
};
const BellCase bell_cases[] = {{"with the bell", {"--bell", "2"}, 1}, {"without", {"2"}, 0}};

E2E_PRINTS_NAME(BellCase)

class CallerBell : public ::testing::TestWithParam<BellCase> {};

TEST_P(CallerBell, RingsOnceForEachNewCaller) {
  const BellCase& c = GetParam();
  const Caller john{"JOHN", "SMITH", "HOME", "10", "45"};
  const Caller ann{"ANN", "LEE", "PARIS", "20", "30"};
  const Caller mary{"MARY", "JONES", "ROME", "30", "60"};
  E2eBoard b;
  b.fake_clock("2026-01-01 10:00:10");
  b.set(1, 'b');
  b.door_file(1, door_of(john));
  b.set(2, 'r');
  PtySession s(b.options(c.args));
  ASSERT_TRUE(s.wait_until([&] { return caller_shows(s.screen(), 1, john); }, passes(2)))
      << b.diagnostics(s);
  s.pump(pass);
  EXPECT_EQ(s.screen().bells(), 0) << "a caller already on line at start-up";

  b.door_file(2, door_of(ann));
  b.set(2, 'b');
  ASSERT_TRUE(s.wait_until([&] { return caller_shows(s.screen(), 2, ann); }, passes(2)))
      << b.diagnostics(s);
  s.pump(pass);
  EXPECT_EQ(s.screen().bells(), c.rings) << "node 2 turned in use";

  // Node 1's caller hangs up and another logs on between two passes.
  b.door_file(1, door_of(mary));
  ASSERT_TRUE(s.wait_until([&] { return caller_shows(s.screen(), 1, mary); }, passes(2)))
      << b.diagnostics(s);
  EXPECT_TRUE(minutes_show(s.screen(), 1, " 60 ")) << "a countdown of her own";
  s.pump(2 * pass);
  EXPECT_EQ(s.screen().bells(), 2 * c.rings) << "a new name on node 1, then steady passes";
}

INSTANTIATE_TEST_SUITE_P(CallerPanel, CallerBell, ::testing::ValuesIn(bell_cases), E2E_CASE_NAMES);

}  // namespace
