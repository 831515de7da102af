// The monitor loop on the real binary: status labels following the board's
// semaphore files while it runs, and the keys that quit it or do not.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/e2e/board.h"

namespace {

std::string label_for(char state) {
  switch (state) {
    case 'r':
      return " READY! ";
    case 'b':
    case 'B':
      return " IN USE ";
    default:
      return "OFF-HOOK";
  }
}

bool labels_show(const VtermScreen& s, std::string_view states) {
  for (int n = 1; n <= 4; ++n)
    if (!label_shows(s, n, label_for(states[n - 1]))) return false;
  return true;
}

std::string labels_seen(const VtermScreen& s) {
  std::string out;
  for (const NodePlaces& p : node_places) out += "[" + text_at(s, p.label, label_width) + "]";
  return out;
}

TEST(MonitorLabels, FollowTheSemaphoresAsTheyComeAndGo) {
  // Each step sets all four nodes: 'r' ready, 'b' busy, 'B' both, '-' neither.
  const char* steps[] = {"----", "r---", "rb--", "rbB-", "-bBr", "b-r-", "----"};
  E2eBoard b;
  PtySession s(b.options());
  for (const char* states : steps) {
    SCOPED_TRACE(states);
    for (int n = 1; n <= 4; ++n) b.set(n, states[n - 1]);
    EXPECT_TRUE(s.wait_until([&] { return labels_show(s.screen(), states); }, passes(1)))
        << labels_seen(s.screen()) << "\n"
        << b.diagnostics(s);
  }
}

// Names that are not quite the watched ones: other case (a DOS-hosted board
// writes "RABUSY.2"), and things in a file's place that must not be opened
// as one (a FIFO would block a reader for good; a directory is no file).
TEST(MonitorLabels, OddFilesInTheWatchedPlaces) {
  E2eBoard b;
  b.dir.write("sem/RABUSY.2", "");
  b.dir.write("sem/RaReAdY.3", "");
  ASSERT_EQ(mkfifo((b.dir / "sem/raready.1").c_str(), 0644), 0);
  b.dir.mkdir("sem/rabusy.4");
  b.set(1, 'b');  // in use, with a FIFO where its door file would be
  ASSERT_EQ(mkfifo((b.dir / "n1/dorinfo1.def").c_str(), 0644), 0);
  PtySession s(b.options());
  // Each waited for: on a busy machine the test may read the screen while
  // the first pass is still being drawn, and the start itself may take
  // longer than a pass or two (the sanitizers' build beside a full suite).
  EXPECT_TRUE(wait_for_label(s, 2, " IN USE ", passes(6))) << b.diagnostics(s);
  EXPECT_TRUE(wait_for_label(s, 3, " READY! "));
  EXPECT_TRUE(wait_for_label(s, 1, " IN USE "));
  EXPECT_TRUE(wait_for_label(s, 4, "OFF-HOOK"));

  // Still watching, passes later: nothing hung on the FIFOs.
  b.dir.remove("sem/rabusy.1");
  b.dir.remove("sem/RABUSY.2");
  b.dir.write("sem/RAREADY.2", "");
  EXPECT_TRUE(wait_for_label(s, 1, "OFF-HOOK")) << b.diagnostics(s);
  EXPECT_TRUE(wait_for_label(s, 2, " READY! ")) << b.diagnostics(s);
  s.send("qy");
  EXPECT_EQ(s.wait_exit(passes(1)), 0);
}

struct KeyCase {
  const char* name;
  const char* keys;    // typed once the first pass is on screen
  bool prompt;         // the confirmation shows
  const char* answer;  // typed once it shows
  bool quits;
};

const KeyCase key_cases[] = {
    {"Q is swallowed", "Q", false, "", false},
    {"another key is dropped", "x", false, "", false},
    {"an arrow key is one keystroke", "\x1b[A", false, "", false},
    {"Ctrl and an arrow key is one keystroke", "\x1b[1;5C", false, "", false},
    {"F1 is one keystroke", "\x1bOP", false, "", false},
    {"F5 is one keystroke", "\x1b[15~", false, "", false},
    {"Escape alone is one keystroke", "\x1b", false, "", false},
    {"a UTF-8 character is one keystroke", "\xc3\xa9", false, "", false},
    // With the terminal's flow control on, Ctrl-S would freeze all output.
    {"Ctrl-S is only a key", "\x13", false, "", false},
    {"q then n resumes", "q", true, "n", false},
    {"q then N resumes", "q", true, "N", false},
    {"q then y quits", "q", true, "y", true},
    {"q then Y quits", "q", true, "Y", true},
    {"q then any other key quits", "q", true, "x", true},
    {"q then an arrow key quits", "q", true, "\x1b[B", true},
    {"a key typed just after q is the answer", "qn", true, "", false},
    // The first is read after the pass and dropped; the second is still
    // waiting when the next pass would begin.
    {"two keys in one pass", "xz", false, "", true},
};

E2E_PRINTS_NAME(KeyCase)

class MonitorKeys : public ::testing::TestWithParam<KeyCase> {};

bool prompt_shows(const VtermScreen& s) {
  if (text_at(s, quit_prompt_at, static_cast<int>(quit_prompt.size())) != quit_prompt) return false;
  const SeenCell c = s.cell(quit_prompt_at.x, quit_prompt_at.y);
  return c.fg == quit_colour && c.bg == (quit_background & 7) && !c.blink;
}

// The prompt's place after N: blanks, black on black, across the window.
bool prompt_cleared(const VtermScreen& s) {
  for (int x = confirm_window.left; x <= confirm_window.right; ++x) {
    const SeenCell c = s.cell(x, quit_prompt_at.y);
    if (c.ch != U' ' || c.bg != black) return false;
  }
  return true;
}

TEST_P(MonitorKeys, QuitOnlyOnQAndConfirmation) {
  const KeyCase& c = GetParam();
  E2eBoard b;
  b.set(1, 'r');
  PtySession s(b.options());
  ASSERT_TRUE(wait_for_label(s, 1, " READY! ")) << b.diagnostics(s);
  s.send(c.keys);
  if (c.prompt) {
    // An answer typed with the q may take the prompt away in the same write.
    const bool answered = *c.answer == '\0';
    ASSERT_TRUE(s.wait_until(
        [&] {
          return prompt_shows(s.screen()) ||
                 (answered && s.output().find(quit_prompt) != std::string::npos);
        },
        passes(1)))
        << b.diagnostics(s);
    s.send(c.answer);
  }
  if (c.quits) {
    EXPECT_EQ(s.wait_exit(passes(1)), 0) << b.diagnostics(s);
    return;
  }
  if (c.prompt) {
    EXPECT_TRUE(s.wait_until([&] { return prompt_cleared(s.screen()); }, passes(1)))
        << b.diagnostics(s);
  }
  // Monitoring goes on: a change on the board still shows, and the key hint
  // is where it was.
  b.set(1, 'b');
  EXPECT_TRUE(wait_for_label(s, 1, " IN USE ")) << b.diagnostics(s);
  s.pump(pass);
  EXPECT_TRUE(s.running());
  EXPECT_FALSE(prompt_shows(s.screen()));
  EXPECT_EQ(text_at(s.screen(), key_hint_at, key_hint_width), key_hint);
}

INSTANTIATE_TEST_SUITE_P(Monitor, MonitorKeys, ::testing::ValuesIn(key_cases), E2E_CASE_NAMES);

// A key typed while the program starts is still waiting when the first pass
// would begin: the program ends at once, before any node is looked at.
TEST(MonitorKeysTypedAhead, EndTheProgramBeforeTheFirstPass) {
  E2eBoard b;
  b.set(1, 'r');
  PtyOptions o = b.options();
  PtySession s(o);
  s.send("x");
  EXPECT_EQ(s.wait_exit(passes(1)), 0) << b.diagnostics(s);
  EXPECT_FALSE(s.screen().contains("READY!")) << b.diagnostics(s);
  EXPECT_TRUE(same_terminal_modes(s.slave_modes(), s.initial_modes()));
}

}  // namespace
