// The last-callers page: what it shows of a view, where and in what
// colours, cut at its columns; and the console showing it in front of the
// screen while the screen goes on being drawn.

#include "app/callers_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "console/console.h"
#include "layout/screen_map.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/screen_places.h"
#include "tests/support/scripted_device.h"

namespace {

constexpr std::int64_t now = 1798229643;  // 2026-12-25T20:14:03Z

// The 100 and 45 are the same in each record; no check below looks for them.
CallerRecord caller(std::string first, std::string last, std::string from = "PERTH, WA") {
  return CallerRecord{std::move(first), std::move(last), std::move(from), 100, 45};
}

// Nodes 1 and 2 carry sessions that began 35 and 125 minutes before now, so the page must show
// 19:39 and 18:09. Node 2's false flag is what brings the 0xF2 mark and its legend, and its
// 40-letter name and 30-letter location overrun their columns, so both cuts show in one row.
StatusView busy_board() {
  StatusView view;
  view.nodes = {
      {1, NodeState::in_use, Session{1, caller("ANN", "LEE"), now - 35 * 60, true}},
      {2, NodeState::in_use,
       Session{2, caller(std::string(40, 'N'), "X", std::string(30, 'L')), now - 125 * 60, false}},
      {3, NodeState::ready, std::nullopt},
      {4, NodeState::off_hook, std::nullopt},
  };
  // Set apart from the list below, which holds more calls than this: the page has to print this
  // number, not count the rows.
  view.calls_today = 3;
  // Newest first: call i began i + 1 hours before now and lasted i + 1 minutes, on nodes 1 to 4 in
  // turn. C9 is then 10 hours back, at 10:14 on node 1 + 9 % 4 = 2. The last name is a
  // screen-clearing escape sequence, which must come out as plain characters.
  for (int i = 0; i < 25; ++i)
    view.recent.push_back(
        {Session{1 + i % 4, caller("C" + std::to_string(i), "\x1b[2J"), now - 3600 * (i + 1), true},
         now - 3600 * (i + 1) + 60 * (i + 1), EndReason::ready});
  return view;
}

struct Place {
  const char* name;
  int x, y;
  // The length decides how many cells are compared, so a trailing space also checks that the text
  // ends there. In the table "\xF2" stands apart from "125 min" because a hex escape would take
  // the digits after it as its own.
  std::string shown;
  int attr;  // of the first cell
};

TEST(CallersPage, ShowsWhoIsOnTheLastCallersAndTheCallsOfToday) {
  // The page writes local times; with the zone held at UTC the expected clock times follow from
  // now wherever the test runs.
  ScopedTimeZone utc("UTC0");
  const TextScreen page = draw_callers_page(busy_board(), now);
  // clang-format off
  const Place places[] = {
      {"the title bar's row is the monitor's",  1,  1, std::string(80, ' '), 0x07},
      {"on now",                                4,  3, " On now ",             0x1F},
      {"calls today",                          62,  3, " calls today 3 ",      0x1F},
      {"node 1",                                5,  5, "1",                    0x70},
      {"node 1's caller",                       9,  5, "ANN LEE ",             0x7F},
      {"node 1's location",                    41,  5, "PERTH, WA ",           0x7F},
      {"node 1 on since",                      63,  5, "19:39  35 min",        0x70},
      {"a long name, cut before the location", 9,  6, std::string(31, 'N') + " L", 0x7F},
      {"a long location, cut before the time", 41,  6, std::string(21, 'L') + " 18:09", 0x7F},
      {"already on: at least",                 69,  6, "\xF2" "125 min",       0x70},
      {"the mark's legend",                     4,  9, " \xF2 on before the monitor started ", 0x78},
      {"a ready node",                          9,  7, "ready ",               0x78},
      {"an off-hook node",                      9,  8, "off-hook",             0x78},
      {"last callers",                          4, 11, " Last callers ",       0x1F},
      {"the newest first",                      4, 13, "12-25 19:14 1 C0 \x1b[2J", 0x70},
      {"its minutes on",                       37, 13, "  1",                  0x70},
      {"the tenth",                             4, 22, "12-25 10:14 2 C9 ",    0x70},
      {"the eleventh, atop the right column",  42, 13, "12-25 09:14 3 C10 ",   0x70},
      {"the twentieth",                        42, 22, "12-25 00:14",          0x70},
      {"the page's key hint",                  31, 24, "Any key: back to the monitor", 0x0F},
  };
  // clang-format on
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(text_at(page, p.x, p.y, static_cast<int>(p.shown.size())), p.shown);
    EXPECT_EQ(page.cell(p.x, p.y).attr, p.attr);
  }
  // The frame's corners in code page 437: 0xC9 at the top left and 0xBC at the bottom right, so it
  // spans columns 2 to 79.
  EXPECT_EQ(page.cell(2, 3).ch, 0xC9) << "a double frame";
  EXPECT_EQ(page.cell(79, 23).ch, 0xBC);
  // Column 80 lies outside the frame and keeps the default colours on every row; a row drawn one
  // cell too wide would show here.
  for (int y = 1; y <= screen_rows; ++y) EXPECT_EQ(page.cell(80, y).attr, 0x07) << y;
}

TEST(CallersPage, AQuietBoard) {
  ScopedTimeZone utc("UTC0");
  StatusView view;
  view.nodes = {{1, NodeState::ready, std::nullopt}};
  const TextScreen page = draw_callers_page(view, now);
  EXPECT_EQ(text_at(page, 62, 3, 15), " calls today 0 ");
  EXPECT_EQ(text_at(page, 9, 5, 5), "ready");
  EXPECT_EQ(text_at(page, 5, 6, 30), std::string(30, ' ')) << "no row for an unwatched node";
  EXPECT_EQ(text_at(page, 4, 13, 22), "No one has called yet.");
  // Row 9 holds the legend on the busy board; here the frame's double line, 0xCD, runs on through
  // it.
  EXPECT_EQ(page.cell(4, 9).ch, 0xCD) << "no legend without a caller on before the start";
}

TEST(ConsolePage, ShownInFrontWhileTheScreenIsDrawnUnderneath) {
  ScriptedDevice device;
  Console console(&device);
  console.gotoxy(1, 1);
  console.cprintf("title");
  console.gotoxy(1, 5);
  console.cprintf("monitor");
  console.delay(1);
  const TextScreen before = device.last_frame;

  TextScreen page;
  page.set_cell(1, 5, Cell{'P', 0x1F});
  // The page stands in front from row 2 down, so row 1 still shows the screen itself. The cells
  // the page leaves blank cover what is beneath them too, which is why the rest of "monitor"
  // disappears behind the P.
  console.show_page(page, 2);
  console.gotoxy(1, 1);
  console.cprintf("TITLE\a");
  console.gotoxy(1, 6);
  console.cprintf("under");
  console.delay(1);
  EXPECT_EQ(text_at(device.last_frame, 1, 1, 5), "TITLE") << "the rows above the page are live";
  EXPECT_EQ(text_at(device.last_frame, 1, 5, 7), "P      ");
  EXPECT_EQ(text_at(device.last_frame, 1, 6, 5), "     ");
  EXPECT_EQ(device.beeps, 1) << "a bell under the page still rings";

  console.hide_page();
  console.delay(1);
  // Only what was printed under the page may differ from the earlier frame: five cells in row 1
  // and five in row 6, in the default colours.
  TextScreen expected = before;
  for (int x = 1; x <= 5; ++x)
    expected.set_cell(x, 1, Cell{static_cast<std::uint8_t>("TITLE"[x - 1]), 0x07});
  for (int x = 1; x <= 5; ++x)
    expected.set_cell(x, 6, Cell{static_cast<std::uint8_t>("under"[x - 1]), 0x07});
  EXPECT_EQ(device.last_frame.cells(), expected.cells())
      << "the screen as if the page had never been there";
  // The bell rang while the page was up and must not ring again when the page goes.
  EXPECT_EQ(device.beeps, 1);
}

}  // namespace
