// The soft blink on the real binary: chosen by --blink=soft or by a TERM of
// a terminal that does not blink, it shows and hides the OFF-HOOK labels by
// turns while every other cell stays as it is, and the terminal never gets
// its own blink attribute.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/board.h"
#include "tests/support/sgr_forms.h"

namespace {

// The cells a soft blink may change, and those that change by themselves:
// the spinner, the clock and the caller's minutes left.
bool may_change(int x, int y) {
  const auto in = [&](ScreenPos at, int width) {
    return y == at.y && x >= at.x && x < at.x + width;
  };
  return in(places_of(1).label, label_width) || in(spinner_at, 1) || in(clock_at, clock_width) ||
         in(field_at(2, minutes_left), 3);
}

std::vector<SeenCell> the_rest(const VtermScreen& s) {
  std::vector<SeenCell> cells;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x)
      if (!may_change(x, y)) cells.push_back(s.cell(x, y));
  return cells;
}

bool same(const std::vector<SeenCell>& a, const std::vector<SeenCell>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].ch != b[i].ch || a[i].fg != b[i].fg || a[i].bg != b[i].bg || a[i].blink != b[i].blink)
      return false;
  return true;
}

// Node 1's label in black on light grey, without the terminal's blink:
// OFF-HOOK when shown, blanks when hidden. (Leaving, the monitor parks the
// cursor on a fresh line below the screen, which scrolls a terminal of 25
// rows by one.)
bool label_in_phase(const VtermScreen& s, bool shown) {
  ScreenPos p = places_of(1).label;
  p.y -= s.scrolled();
  if (s.text(p.x, p.y, label_width) != (shown ? "OFF-HOOK" : std::string(label_width, ' ')))
    return false;
  for (int i = 0; i < label_width; ++i) {
    const SeenCell c = s.cell(p.x + i, p.y);
    if ((shown && c.fg != black) || c.bg != light_grey || c.blink) return false;
  }
  return true;
}

struct SoftBlinkCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;
};
E2E_PRINTS_NAME(SoftBlinkCase)

const SoftBlinkCase soft_blink_cases[] = {
    {"--blink=soft on xterm", {"--blink=soft", "4"}, {"TERM=xterm-256color"}},
    {"rxvt-unicode by default", {"4"}, {"TERM=rxvt-unicode-256color"}},
    {"PuTTY's own TERM by default", {"4"}, {"TERM=putty"}},
    {"--blink=soft in 7 bits and 16 colours",
     {"--blink=soft", "--charset=ascii", "--colors=16", "4"},
     {"LC_ALL=C"}},
};

class SoftBlink : public ::testing::TestWithParam<SoftBlinkCase> {};

// Node 1 off-hook beside a caller on node 2: the label shows and hides at
// the spinner's steps, four times over, with the rest of the screen as it
// was; the screen left behind when the monitor ends shows the label.
TEST_P(SoftBlink, LabelsShowAndHideAndNothingElseMoves) {
  const SoftBlinkCase& c = GetParam();
  E2eBoard b;
  b.set(2, 'b');
  b.set(3, 'r');
  b.set(4, 'r');
  b.door_file(2, door("JOHN", "SMITH", "SPRINGFIELD, IL", "100", "45"));
  PtyOptions o = b.options(c.args);
  for (const std::string& e : c.env) o.env.push_back(e);
  PtySession s(o);
  ASSERT_TRUE(s.wait_for_text("SMITH", passes(2))) << b.diagnostics(s);
  // The caller comes with the first frame, which may still be arriving; the
  // clock comes with the second pass, when the first frame is all there.
  ASSERT_TRUE(
      s.wait_until([&] { return text_at(s.screen(), clock_colon_at, 1) == ":"; }, passes(2)))
      << b.diagnostics(s);
  ASSERT_TRUE(s.wait_until([&] { return label_in_phase(s.screen(), true); }, passes(1)))
      << b.diagnostics(s);
  const std::vector<SeenCell> rest = the_rest(s.screen());
  bool shown = true;
  for (int turn = 0; turn < 4; ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn + 1));
    shown = !shown;
    // Half a second a phase; a loaded machine may take longer.
    ASSERT_TRUE(s.wait_until([&] { return label_in_phase(s.screen(), shown); }, 1500ms))
        << b.diagnostics(s);
    EXPECT_TRUE(same(the_rest(s.screen()), rest)) << b.diagnostics(s);
  }
  for (const std::string& params : sgr_parameters(s.output()))
    EXPECT_FALSE(touches_blink(params)) << params;

  s.send("q");
  ASSERT_TRUE(s.wait_for_text("Are You Sure? Y/N", passes(1))) << b.diagnostics(s);
  s.send("y");
  EXPECT_EQ(s.wait_exit(passes(1)), 0);
  EXPECT_TRUE(label_in_phase(s.screen(), true)) << b.diagnostics(s);
}

INSTANTIATE_TEST_SUITE_P(Blink, SoftBlink, ::testing::ValuesIn(soft_blink_cases), E2E_CASE_NAMES);

// Elsewhere the terminal blinks by itself: the label goes out once with the
// blink attribute and stays as it is.
TEST(Blink, TheTerminalsOwnByDefault) {
  for (const char* term : {"xterm-256color", "linux", "mlterm"}) {
    SCOPED_TRACE(term);
    E2eBoard b;
    PtyOptions o = b.options();
    o.env.push_back(std::string("TERM=") + term);
    PtySession s(o);
    ASSERT_TRUE(wait_for_label(s, 1, "OFF-HOOK")) << b.diagnostics(s);
    s.pump(1200ms);
    EXPECT_TRUE(label_shows(s.screen(), 1, "OFF-HOOK")) << b.diagnostics(s);
    std::size_t blinks = 0;
    for (const std::string& params : sgr_parameters(s.output())) blinks += touches_blink(params);
    EXPECT_GT(blinks, 0u);
  }
}

}  // namespace
