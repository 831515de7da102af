// A node's status label and its caller panel on the real binary, read frame
// by frame through libvterm: the two change together, and what a caller's
// text covered gives the background back.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/board.h"

namespace {

// What node 1 shows: its label, and the first 11 columns of its name row.
std::pair<std::string, std::string> label_and_names(const VtermScreen& v) {
  return {text_at(v, places_of(1).label, label_width), text_at(v, field_at(1, first_name), 11)};
}

std::string shown(const std::pair<std::string, std::string>& p) {
  return "'" + p.first + "' beside '" + p.second + "'";
}

// Every frame of a change shows the label and the panel of before or of
// after, never one of each.
TEST(PanelInStep, TheLabelAndThePanelChangeInTheSameFrame) {
  const std::string blank(11, ' ');
  const std::string alice = "ALICE ADAMS", bruce = "BRUCE BANKS", carol = "CAROL CLARK";
  struct Change {
    const char* name;
    std::function<void(const E2eBoard&)> make;
    std::pair<std::string, std::string> before, after;
  };
  const std::vector<Change> changes = {
      {"ready to in use, with a new door file",
       [](const E2eBoard& b) {
         b.door_file(1, door("BRUCE", "BANKS", "BOSTON", "20", "30"));
         b.set(1, 'b');
       },
       {ready_label.text, alice},
       {in_use_label.text, bruce}},
      {"in use to off-hook",
       [](const E2eBoard& b) { b.set(1, '-'); },
       {in_use_label.text, bruce},
       {off_hook_label.text, blank}},
      {"off-hook to in use",
       [](const E2eBoard& b) {
         b.door_file(1, door("CAROL", "CLARK", "CHICAGO", "30", "40"));
         b.set(1, 'b');
       },
       {off_hook_label.text, blank},
       {in_use_label.text, carol}},
  };
  E2eBoard b;
  b.set(1, 'b');
  b.door_file(1, door("ALICE", "ADAMS", "AUSTIN", "10", "90"));
  PtySession s(b.options({"1"}));
  const std::pair<std::string, std::string> alice_on{in_use_label.text, alice};
  ASSERT_TRUE(s.wait_until([&] { return label_and_names(s.screen()) == alice_on; }, passes(2)))
      << b.diagnostics(s);
  b.set(1, 'r');
  ASSERT_TRUE(wait_for_label(s, 1, ready_label.text)) << b.diagnostics(s);

  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    std::string mixed;  // the first frame that showed neither
    s.look_after_each_read([&] {
      const auto now = label_and_names(s.screen());
      if (mixed.empty() && now != c.before && now != c.after)
        mixed = shown(now) + "\n" + s.screen().dump();
    });
    c.make(b);
    EXPECT_TRUE(s.wait_until([&] { return label_and_names(s.screen()) == c.after; }, passes(2)))
        << b.diagnostics(s);
    s.pump(pass);  // the rest of the pass, and the next one's first frame
    s.look_after_each_read(nullptr);
    EXPECT_EQ(mixed, "") << "expected " << shown(c.before) << " or " << shown(c.after);
  }
}

// A cell's glyph and colours as the terminal shows them.
using Look = std::tuple<char32_t, int, int, bool>;
Look look_of(const VtermScreen& v, int x, int y) {
  const SeenCell c = v.cell(x, y);
  return {c.ch, c.fg, c.bg, c.blink};
}

// The columns a field of node 1 takes from its place.
struct Span {
  panel_field field;
  int width;
  int dx = 0;
};

bool in_spans(const std::vector<Span>& spans, int x, int y) {
  for (const Span& s : spans) {
    const ScreenPos at = field_at(1, s.field);
    if (y == at.y && x >= at.x + s.dx && x < at.x + s.dx + s.width) return true;
  }
  return false;
}

// The cells, outside the monitor's own places and the spans, that do not
// look as they did at the start.
std::string changed_cells(const VtermScreen& v, const std::vector<Look>& start,
                          const std::vector<Span>& spans) {
  std::string out;
  for (int y = 1; y <= screen_rows; ++y)
    for (int x = 1; x <= screen_columns; ++x)
      if (!drawn_by_the_monitor(x, y) && !in_spans(spans, x, y) &&
          look_of(v, x, y) != start[static_cast<std::size_t>(cell_index(x, y))])
        out += " " + std::to_string(x) + "," + std::to_string(y);
  return out;
}

// A long level runs over the background beside the panel; a shorter level,
// and then the node going off-hook, give every one of those cells back as
// the screen file drew it, glyph and colours, as on a node that never had a
// caller. Blanks go only where going off-hook always blanks.
TEST(PanelInStep, ClearedFieldsGiveTheBackgroundBack) {
  E2eBoard b;
  b.copy_art();
  b.fake_clock("2026-01-01 10:00:10");
  b.set_all('r');
  PtySession s(b.options({"4"}));
  ASSERT_TRUE(wait_for_label(s, 4, ready_label.text)) << b.diagnostics(s);
  s.pump(pass);
  std::vector<Look> start;
  for (int y = 1; y <= screen_rows; ++y)
    for (int x = 1; x <= screen_columns; ++x) start.push_back(look_of(s.screen(), x, y));

  const std::string long_level = "LEVEL 255 (SYSOP)";
  struct Step {
    const char* name;
    const char* level;  // the door file's level, or none: off-hook
    std::vector<Span> fields;
  };
  const std::vector<Step> steps = {
      {"a long level",
       "LEVEL 255 (SYSOP)",
       {{first_name, 11}, {security_level, 17}, {minutes_left, 4}, {location, 6}}},
      {"a short level",
       "10",
       {{first_name, 11}, {security_level, 2}, {minutes_left, 4}, {location, 6}}},
      {"off-hook",
       nullptr,
       {{first_name, field_places[first_name].off_hook_blank},
        {security_level, field_places[security_level].off_hook_blank},
        {minutes_left, field_places[minutes_left].off_hook_blank},
        {location, field_places[location].off_hook_blank}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.level) {
      b.door_file(1, door("ALICE", "ADAMS", "AUSTIN", step.level, "90"));
      b.set(1, 'b');
    } else {
      b.set(1, '-');
    }
    const std::string level = step.level ? step.level : std::string(5, ' ');
    ASSERT_TRUE(s.wait_until(
        [&] {
          return text_at(s.screen(), field_at(1, security_level), static_cast<int>(level.size())) ==
                     level &&
                 changed_cells(s.screen(), start, step.fields).empty();
        },
        passes(2)))
        << "changed:" << changed_cells(s.screen(), start, step.fields) << "\n"
        << b.diagnostics(s);
  }
}

}  // namespace
