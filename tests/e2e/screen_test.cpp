// The background screen, spinner and clock on the real binary: the screen
// file shows on the terminal cell for cell as the DOS console driver draws
// it, the program's own fields sit on top in their colours, the spinner
// turns and the clock tells the (faked) time.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/cp437.h"
#include "console/text_screen.h"
#include "screen/builtin_art.h"
#include "tests/e2e/board.h"
#include "tests/support/screen_file.h"

namespace {

bool colours_are(const SeenCell& c, std::uint8_t attr) {
  return c.fg == (attr & 0x0F) && c.bg == ((attr >> 4) & 0x07) && c.blink == ((attr & 0x80) != 0);
}

enum class Art { ours, missing, empty, fixture };

struct ArtCase {
  const char* name;
  Art art;
  const char* fixture;  // under FIXTURES_DIR/ansi
};

const ArtCase art_cases[] = {
    {"our art beside sysop.cfg", Art::ours, ""},
    {"no screen file shows the built-in copy", Art::missing, ""},
    {"an empty screen file draws nothing", Art::empty, ""},
    {"art that fills column 80", Art::fixture, "cl-al05.ans"},
    {"art ending in byte 26", Art::fixture, "cl-al02.ans"},
};

E2E_PRINTS_NAME(ArtCase)

class BackgroundScreen : public ::testing::TestWithParam<ArtCase> {};

TEST_P(BackgroundScreen, ShowsUnderTheMonitorsOwnFields) {
  const ArtCase& c = GetParam();
  E2eBoard b;
  std::string file;
  switch (c.art) {
    case Art::ours:
      b.copy_art();
      file = read_file(ART_FILE);
      break;
    case Art::missing:
      file = std::string(builtin_art());
      break;
    case Art::empty:
      b.dir.write("kelvaret.ans", "");
      break;
    case Art::fixture:
      file = read_file(std::string(FIXTURES_DIR) + "/ansi/" + c.fixture);
      ASSERT_FALSE(file.empty());
      b.dir.write("kelvaret.ans", file);
      break;
  }
  const DrawnScreenFile expected = draw_screen_file(file);
  for (int n = 1; n <= 4; ++n) b.set(n, 'r');
  PtySession s(b.options());
  // The clock is written at the end of the first pass: all is drawn by then.
  ASSERT_TRUE(
      s.wait_until([&] { return text_at(s.screen(), clock_colon_at, 1) == ":"; }, passes(1)))
      << b.diagnostics(s);

  std::string differences;
  for (int y = 1; y <= screen_rows; ++y) {
    for (int x = 1; x <= screen_columns; ++x) {
      if (drawn_by_the_monitor(x, y)) continue;
      const Cell want = expected.screen.cell(x, y);
      const SeenCell got = s.screen().cell(x, y);
      if (utf8_of(got.ch) != cp437_utf8(want.ch) || !colours_are(got, want.attr))
        differences += " " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  EXPECT_EQ(differences, "") << b.diagnostics(s);
  // Art holds control bytes meant as glyphs; none reaches the terminal as one.
  EXPECT_EQ(terminal_output_problem(s.output(), Charset::utf8, OutputScope::session), "");

  for (int n = 1; n <= 4; ++n) EXPECT_TRUE(label_shows(s.screen(), n, " READY! ")) << n;
  EXPECT_EQ(text_at(s.screen(), key_hint_at, key_hint_width), key_hint);
  for (int i = 0; i < key_hint_width; ++i) {
    // White on the console's colour at start, black.
    EXPECT_TRUE(colours_are(s.screen().cell(key_hint_at.x + i, key_hint_at.y), 0x0F)) << i;
  }
  // Spinner and clock go through standard output, in the colours the screen
  // file left it in.
  EXPECT_TRUE(colours_are(s.screen().cell(spinner_at.x, spinner_at.y), expected.stdout_attribute));
  for (int x = clock_at.x; x < clock_at.x + clock_width; ++x)
    EXPECT_TRUE(colours_are(s.screen().cell(x, clock_at.y), expected.stdout_attribute)) << x;
}

INSTANTIATE_TEST_SUITE_P(Screen, BackgroundScreen, ::testing::ValuesIn(art_cases), E2E_CASE_NAMES);

// The spinner turns through | / - \ in order, pass after pass.
TEST(Spinner, TurnsInOrder) {
  E2eBoard b;
  b.copy_art();
  PtySession s(b.options({"1"}));
  std::string seen;  // each glyph once per time it showed
  s.wait_until(
      [&] {
        const char32_t ch = s.screen().cell(spinner_at.x, spinner_at.y).ch;
        if (ch != U' ' && (seen.empty() || static_cast<char32_t>(seen.back()) != ch))
          seen += static_cast<char>(ch);
        return seen.size() >= 10;
      },
      passes(3));
  ASSERT_GE(seen.size(), 10u) << seen;
  const std::string turn = "|/-\\|/-\\|/-\\|/-\\";
  EXPECT_NE(turn.find(seen.substr(0, 8)), std::string::npos) << seen;
  EXPECT_NE(turn.find(seen.substr(seen.size() - 8)), std::string::npos) << seen;
}

struct ClockCase {
  const char* name;
  const char* now;
  const char* shown;
};
const ClockCase clock_cases[] = {
    {"nine oh five", "2026-01-01 09:05:10", " 9:05"},
    {"half past two", "2026-01-01 14:30:10", "14:30"},
    {"midnight", "2026-01-02 00:00:10", " 0:00"},
    {"a minute to midnight", "2026-01-01 23:59:01", "23:59"},
};

E2E_PRINTS_NAME(ClockCase)

class Clock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(Clock, ShowsTheTimeOfDay) {
  const ClockCase& c = GetParam();
  E2eBoard b;
  b.copy_art();
  b.fake_clock(c.now);
  PtySession s(b.options({"1"}));
  EXPECT_TRUE(s.wait_for_text_at(clock_at.x, clock_at.y, c.shown, passes(1))) << b.diagnostics(s);
}

INSTANTIATE_TEST_SUITE_P(Screen, Clock, ::testing::ValuesIn(clock_cases), E2E_CASE_NAMES);

}  // namespace
