#include <gtest/gtest.h>

#include "tests/unit/board.h"

namespace {

constexpr const char* no_count =
    "You MUST enter a number of nodes parameter....\nPress ANY key to exit!\n";
constexpr const char* too_many =
    "\nOnly 4 nodes (Max) are supported by this program!\nPress ANY key to exit!";
constexpr const char* zero =
    "\nZero NODES is the same as exit!!\nJust making sure I am awake??\n"
    "Press ANY key to continue!\n";

TEST(Monitor, TheNodeCountIsChecked) {
  struct Case {
    const char* name;
    std::vector<const char*> args;
    int status;
    const char* messages;
  };
  const Case cases[] = {
      {"no argument", {}, 1, no_count},
      {"five nodes", {"5"}, 1, too_many},
      {"99 nodes", {"99"}, 1, too_many},
      {"65541 is 5 in sixteen bits", {"65541"}, 1, too_many},
      {"zero nodes", {"0"}, 0, zero},
      {"no digits", {"abc"}, 0, zero},
      {"65536 is 0 in sixteen bits", {"65536"}, 0, zero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard board;
    board.device.keys = {'k', 'z'};
    int status = -1;
    switch (c.args.size()) {
      case 0:
        status = run_nodewatch(board.device, {});
        break;
      default:
        status = run_nodewatch(board.device, {c.args[0]});
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(board.device.messages, c.messages);
    EXPECT_EQ(board.device.keys.size(), 1u) << "one keystroke is waited for";
    EXPECT_EQ(board.device.presents, 0) << "nothing is drawn";
    EXPECT_EQ(board.device.finishes, 1);
  }
}

TEST(Monitor, TheEndOfInputAlsoContinuesAfterAMessage) {
  TestBoard board;
  board.device.end_after_keys = true;
  EXPECT_EQ(run_nodewatch(board.device, {"7"}), 1);
}

TEST(Monitor, AcceptedCountsRunTheMonitor) {
  struct Case {
    const char* name;
    const char* arg;
    int labels;  // nodes drawn
  };
  const Case cases[] = {{"four", "4", 4},
                        {"one", "1", 1},
                        {"leading blanks", "  3x", 3},
                        {"65537 is 1", "65537", 1},
                        {"minus two draws no node", "-2", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard board;
    board.device.on_sleep = [&] {
      if (board.device.sleeps == 4) board.device.end_after_keys = true;
    };
    EXPECT_EQ(run_nodewatch(board.device, {c.arg, "ignored"}), 0);
    const TextScreen& s = board.device.last_frame;
    EXPECT_EQ(text_at(s, key_hint_at, key_hint_width), key_hint);
    EXPECT_EQ(s.cell(key_hint_at.x, key_hint_at.y).attr, 0x0F) << "white on the start-up black";
    EXPECT_EQ(s.cell(spinner_at.x, spinner_at.y).ch, '\\');
    for (int n = 1; n <= 4; ++n)
      EXPECT_EQ(text_at(s, places_of(n).label, label_width) == "OFF-HOOK", n <= c.labels)
          << "node " << n;
  }
}

// Runs the monitor on a board; keys[k] are typed during pass k (0 = before
// the first pass). Returns the exit status; passes counts the passes run.
int run_with_keys(TestBoard& board, const std::vector<std::string>& keys, int& passes) {
  auto type = [&](std::size_t k) {
    if (k < keys.size())
      for (char ch : keys[k]) board.device.keys.push_back(static_cast<unsigned char>(ch));
    if (k >= keys.size()) board.device.end_after_keys = true;  // stop a runaway test
  };
  type(0);
  board.device.on_sleep = [&] {
    if (board.device.sleeps % 4 == 2) type(static_cast<std::size_t>(board.device.sleeps / 4 + 1));
  };
  const int status = run_nodewatch(board.device, {"2"});
  passes = (board.device.sleeps + 3) / 4;
  return status;
}

TEST(Monitor, Keys) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // typed during each pass
    int passes;
  };
  const Case cases[] = {
      {"a key typed ahead ends the program before any pass", {"x"}, 0},
      {"any key but q is dropped", {"", "x", "qy"}, 2},
      {"Q is swallowed", {"", "Q", "qy"}, 2},
      {"q then y quits", {"", "qy"}, 1},
      {"q then any other key quits", {"", "q\x1b"}, 1},
      {"q then n resumes", {"", "qn", "", "qY"}, 3},
      {"q then N resumes", {"", "qN", "qy"}, 2},
      {"two keys in one pass: the second ends the program", {"", "ab"}, 1},
      // The wait for the answer is made of short pauses of its own, which
      // the count here takes for the start of a pass.
      {"a key typed just after q answers it", {"", "q", "y"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard board(2);
    int passes = 0;
    EXPECT_EQ(run_with_keys(board, c.keys, passes), 0);
    EXPECT_EQ(passes, c.passes);
  }
}

// A terminal that goes away ends the monitor with status 1 wherever it is
// lost: nothing is waited for or shown after that, and the terminal is put
// back once.
TEST(Monitor, ALostTerminalEndsTheLoopWithStatusOne) {
  struct Case {
    const char* name;
    int lost_at_sleep;  // the sleep after which the device fails
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"in the first step of the spinner", 1, {}},
      {"in the last step of a pass", 4, {}},
      {"in a later pass", 7, {}},
      {"while the quit question waits", 2, {'q'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard board(2);
    int presents_when_lost = -1;
    board.device.on_sleep = [&] {
      if (board.device.sleeps == 2 && !c.keys.empty())
        board.device.keys.assign(c.keys.begin(), c.keys.end());
      if (board.device.sleeps == c.lost_at_sleep) {
        board.device.failing = true;
        presents_when_lost = board.device.presents;
      }
      if (board.device.sleeps > 40) board.device.end_after_keys = true;  // a runaway test
    };
    EXPECT_EQ(run_nodewatch(board.device, {"2"}), 1);
    EXPECT_EQ(board.device.sleeps, c.lost_at_sleep);
    EXPECT_EQ(board.device.presents, presents_when_lost);
    EXPECT_EQ(board.device.finishes, 1);
  }
}

TEST(Monitor, TheConfirmationWindow) {
  TestBoard board(2);
  std::vector<TextScreen> frames;  // presented before each sleep
  board.device.on_sleep = [&] {
    if (board.device.sleeps == 2) board.device.keys = {'q', 'n'};
    if (board.device.sleeps == 6) board.device.end_after_keys = true;
    frames.push_back(board.device.last_frame);
  };
  const int status = run_nodewatch(board.device, {"2"});
  EXPECT_EQ(status, 0);
  ASSERT_GE(frames.size(), 5u);
  // After n: the prompt is gone, blanked in black on black, and the next
  // pass draws in the full-screen window again.
  const TextScreen& after = frames[4];
  EXPECT_EQ(text_at(after, quit_prompt_at, confirm_width), std::string(confirm_width, ' '));
  for (int x = confirm_window.left; x <= confirm_window.right; ++x)
    EXPECT_EQ(after.cell(x, confirm_window.top).attr, 0x00) << x;
  EXPECT_EQ(text_at(after, places_of(1).label, label_width), "OFF-HOOK");
  EXPECT_EQ(after.cell(spinner_at.x, spinner_at.y).ch, '|');
}

TEST(Monitor, ThePromptIsBlackOnLightGreyInItsWindow) {
  TestBoard board(1);
  board.device.on_sleep = [&] {
    if (board.device.sleeps == 2) board.device.keys = {'q'};
    if (board.device.sleeps == 4) board.device.end_after_keys = true;
  };
  // The end of input answers the prompt: the frame presented before the
  // answer is the last one.
  EXPECT_EQ(run_nodewatch(board.device, {"1"}), 0);
  const TextScreen& s = board.device.last_frame;
  EXPECT_EQ(text_at(s, quit_prompt_at, static_cast<int>(quit_prompt.size())), quit_prompt);
  EXPECT_EQ(s.cell(quit_prompt_at.x, quit_prompt_at.y).attr, attr_of(quit_colour, quit_background));
  const int last = quit_prompt_at.x + static_cast<int>(quit_prompt.size()) - 1;
  EXPECT_EQ(s.cell(last, quit_prompt_at.y).attr, attr_of(quit_colour, quit_background));
}

}  // namespace
