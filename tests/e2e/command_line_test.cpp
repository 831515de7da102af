// The command line and a missing sysop.cfg, on the real binary: the messages
// exactly as the terminal receives them, the keystroke it waits for, the exit
// status, and the node count it goes on to watch.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/board.h"

namespace {

constexpr const char* no_count =
    "You MUST enter a number of nodes parameter....\r\nPress ANY key to exit!\r\n";
constexpr const char* too_many =
    "\r\nOnly 4 nodes (Max) are supported by this program!\r\nPress ANY key to exit!";
constexpr const char* zero =
    "\r\nZero NODES is the same as exit!!\r\nJust making sure I am awake??\r\n"
    "Press ANY key to continue!\r\n";
constexpr const char* no_config =
    "\r\nCan't locate the sysop.cfg file...\r\nPlease make sure it is in this directory!\r\n"
    "If you need more help, consult the docs.\r\nPress any key to exit....\r\n";

enum class Config { present, missing, directory };

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  Config config;
  const char* output;
  int status;
};

// Each message waits for one keystroke, takes it without echo, and ends the
// program with the terminal as it was; nothing but the lines is written.
TEST(CommandLine, RefusalsPrintTheirMessagesAndWaitForAKey) {
  const Refusal cases[] = {
      {"no argument", {}, Config::present, no_count, 1},
      {"five nodes", {"5"}, Config::present, too_many, 1},
      {"ninety-nine nodes", {"99"}, Config::present, too_many, 1},
      {"65541 is 5 in 16 bits", {"65541"}, Config::present, too_many, 1},
      {"zero nodes", {"0"}, Config::present, zero, 0},
      {"no digits", {"abc"}, Config::present, zero, 0},
      {"65536 is 0 in 16 bits", {"65536"}, Config::present, zero, 0},
      {"only the first argument counts", {"0", "4"}, Config::present, zero, 0},
      {"no sysop.cfg", {"4"}, Config::missing, no_config, 1},
      {"sysop.cfg is a directory", {"4"}, Config::directory, no_config, 1},
      // The count is checked before the configuration is looked for.
      {"no sysop.cfg and five nodes", {"5"}, Config::missing, too_many, 1},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    if (c.config != Config::present) b.dir.remove("sysop.cfg");
    if (c.config == Config::directory) b.dir.mkdir("sysop.cfg");
    PtySession s(b.options(c.args));
    ASSERT_TRUE(s.wait_until([&] { return s.output() == c.output; }, 5s)) << s.output();
    // A message left without a line feed gets one after the key, so the
    // shell's prompt starts on a fresh line.
    const std::string after = s.output().ends_with('\n') ? s.output() : s.output() + "\r\n";
    // A resize is no reason to draw anything before the monitor starts.
    s.resize(100, 30);
    s.pump(200ms);
    EXPECT_TRUE(s.running()) << "ended without waiting for a key";
    EXPECT_FALSE(same_terminal_modes(s.slave_modes(), s.initial_modes()))
        << "the keystroke would be echoed or wait for Enter";
    s.send("x");
    EXPECT_EQ(s.wait_exit(), c.status) << b.diagnostics(s);
    EXPECT_EQ(s.output(), after);
    EXPECT_TRUE(same_terminal_modes(s.slave_modes(), s.initial_modes()));
  }
}

// How many nodes the monitor watches for a count it accepts: nodes up to the
// count get a label, the rest of the screen keeps the background.
TEST(CommandLine, AcceptedCountsWatchThatManyNodes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int nodes;
  };
  const Case cases[] = {
      {"four", {"4"}, 4},
      {"one", {"1"}, 1},
      {"65537 is 1 in 16 bits", {"65537"}, 1},
      {"-65534 is 2 in 16 bits", {"-65534"}, 2},
      {"leading blanks and a sign", {"  +3"}, 3},
      {"digits then other characters", {"2nodes"}, 2},
      {"further arguments ignored", {"3", "9"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    for (int n = 1; n <= 4; ++n) b.set(n, 'r');
    PtySession s(b.options(c.args));
    // The labels of one pass reach the terminal together.
    ASSERT_TRUE(wait_for_label(s, c.nodes, " READY! ")) << b.diagnostics(s);
    for (int n = 1; n <= 4; ++n) {
      if (n <= c.nodes)
        EXPECT_TRUE(label_shows(s.screen(), n, " READY! ")) << "node " << n;
      else
        EXPECT_NE(text_at(s.screen(), places_of(n).label, label_width), " READY! ") << "node " << n;
    }
  }
}

// A negative count is accepted but watches no node: only the key hint, the
// spinner and the clock are drawn, whatever the board's files say.
TEST(CommandLine, NegativeCountRunsOnlyHintSpinnerAndClock) {
  E2eBoard b;
  b.fake_clock("2026-01-01 10:00:10");
  for (int n = 1; n <= 4; ++n) {
    b.set(n, 'b');
    b.door_file(n, door("JOHN", "SMITH", "SPRINGFIELD, IL", "100", "45"));
  }
  PtySession s(b.options({"-2"}));
  ASSERT_TRUE(s.wait_for_text_at(clock_at.x, clock_at.y, "10:00", passes(1))) << b.diagnostics(s);
  ASSERT_TRUE(s.wait_for_text_at(key_hint_at.x, key_hint_at.y, key_hint, 1s));
  // Two more passes: had a node been looked at, its label and caller would show.
  std::string spinner_seen;
  s.wait_until(
      [&] {
        const std::string g = utf8_of(s.screen().cell(spinner_at.x, spinner_at.y).ch);
        if (spinner_seen.empty() || spinner_seen.substr(spinner_seen.size() - 1) != g)
          spinner_seen += g;
        return false;
      },
      2 * pass);
  EXPECT_GE(spinner_seen.size(), 4u) << spinner_seen;
  EXPECT_FALSE(s.screen().contains("IN USE"));
  EXPECT_FALSE(s.screen().contains("OFF-HOOK"));
  EXPECT_FALSE(s.screen().contains("JOHN"));
  s.send("qy");
  EXPECT_EQ(s.wait_exit(passes(1)), 0);
}

// A command line that cannot be used ends at once with status 2 and one line
// on standard error; nothing reaches the terminal and no key is waited for.
// Only what starts with "--", and -h, is an option: "-2" and "abc" stay counts.
TEST(CommandLine, UnusableOptionsEndWithStatusTwoAndOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* complaint;
  };
  const Case cases[] = {
      {"an unknown option", {"--frobnicate", "4"}, "unknown option '--frobnicate'"},
      {"a value for an option that takes none", {"--check=4"}, "option '--check' takes no value"},
      {"an option without its value", {"--charset"}, "option '--charset' needs a value"},
      {"a character set that is not one",
       {"--charset=latin1", "4"},
       "--charset takes utf8, cp437 or ascii, not 'latin1'"},
      {"a colour mode that is not one",
       {"--colors", "88", "4"},
       "--colors takes 16, 256 or truecolor, not '88'"},
      {"a blink that is not one",
       {"--blink=hard", "4"},
       "--blink takes terminal or soft, not 'hard'"},
      {"a blink without its value", {"--blink"}, "option '--blink' needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    PtySession s(b.options(c.args));
    EXPECT_EQ(s.wait_exit(5s), 2);
    EXPECT_EQ(s.output(), "");
    EXPECT_EQ(read_file(b.dir / "stderr.txt"),
              std::string("nodewatch: ") + c.complaint + " (nodewatch --help lists the options)\n");
  }
}

// Options are taken wherever they stand, as GNU getopt permutes them, and
// never ignored: after the count, a value in the argument that follows, an
// option that cannot be used there refused as anywhere else. Only "--" and a
// count that starts with '-' stay what they were.
TEST(CommandLine, OptionsAreTakenWhereverTheyStand) {
  const std::string hint = " (nodewatch --help lists the options)\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    int json_nodes;  // nodes in the JSON document on standard output, or -1 for none
    std::string err;
  };
  const Case cases[] = {
      {"--json after the count", {"2", "--json"}, 0, 2, ""},
      {"--json between two operands", {"3", "--json", "1"}, 0, 3, ""},
      {"a negative count is still the count",
       {"-2", "--json"},
       1,
       -1,
       "nodewatch: --json takes 1 to 4 nodes, not '-2'\n"},
      {"after -- an option is an operand", {"--json", "--", "1", "--check"}, 0, 1, ""},
      {"the count after --",
       {"--json", "--", "--check"},
       1,
       -1,
       "nodewatch: --json takes 1 to 4 nodes, not '--check'\n"},
      {"--check and --json either side of the count",
       {"--check", "4", "--json"},
       2,
       -1,
       "nodewatch: --check and --json cannot go together" + hint},
      {"an unknown option after the count",
       {"4", "--frobnicate"},
       2,
       -1,
       "nodewatch: unknown option '--frobnicate'" + hint},
      {"a bad value in the next argument after the count",
       {"2", "--colors", "88"},
       2,
       -1,
       "nodewatch: --colors takes 16, 256 or truecolor, not '88'" + hint},
      {"an option without its value at the end",
       {"4", "--log"},
       2,
       -1,
       "nodewatch: option '--log' needs a value" + hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    PtyOptions o = b.options(c.args);
    o.stdout_path = b.dir / "stdout.txt";
    write_file(o.stdout_path, "");
    PtySession s(o);
    EXPECT_EQ(s.wait_exit(5s), c.status);
    const std::string out = read_file(o.stdout_path);
    if (c.json_nodes < 0) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_NE(out.find("\"node\": " + std::to_string(c.json_nodes) + ","), std::string::npos)
          << out;
      EXPECT_EQ(out.find("\"node\": " + std::to_string(c.json_nodes + 1) + ","), std::string::npos)
          << out;
    }
    EXPECT_EQ(read_file(b.dir / "stderr.txt"), c.err);
    EXPECT_EQ(s.output(), "") << "drawn";
  }
}

// The service's command line with an option after the count: both files are
// kept. Without sysop.cfg, --headless says so in one line and waits for no
// key: a service's journal gets the reason, and systemd the status.
TEST(CommandLine, HeadlessTakesOptionsAfterTheCountAndRefusesNoConfigInOneLine) {
  E2eBoard b;
  b.set(1, 'r');
  const std::string events = b.dir / "after.jsonl";
  {
    PtySession s(b.options({"--headless", "--log=x.log", "1", "--events=" + events}));
    ASSERT_TRUE(s.wait_until(
        [&] { return read_file(events).find("\"start\"") != std::string::npos; }, passes(1)))
        << read_file(b.dir / "stderr.txt");
    EXPECT_TRUE(std::filesystem::exists(b.dir / "x.log"));
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(5s), 0);
  }
  b.dir.remove("sysop.cfg");
  write_file(b.dir / "stderr.txt", "");
  PtySession s(b.options({"--headless", "--events=" + events, "1"}));
  EXPECT_EQ(s.wait_exit(5s), 1);
  EXPECT_EQ(read_file(b.dir / "stderr.txt"),
            "nodewatch: cannot read sysop.cfg in " + b.dir.path() +
                " (nodewatch reads it from the directory it starts in)\n");
  EXPECT_EQ(s.output(), "");
}

// The modes that print and end say so when standard output takes nothing
// (a full disk, a closed pipe): status 1 and one line on standard error,
// never the status of a report that was not written.
TEST(CommandLine, PlainModesReportAFailedWrite) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"--json", {"--json", "4"}},
      {"--check", {"--check", "4"}},
      {"--help", {"--help"}},
      {"--version", {"--version"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    for (int n = 1; n <= 4; ++n) b.set(n, 'r');
    {
      // The same on a terminal: status 0, so 1 below is the failed write's.
      PtySession s(b.options(c.args));
      EXPECT_EQ(s.wait_exit(5s), 0) << b.diagnostics(s);
    }
    write_file(b.dir / "stderr.txt", "");
    PtyOptions o = b.options(c.args);
    o.stdout_path = "/dev/full";
    PtySession s(o);
    EXPECT_EQ(s.wait_exit(5s), 1) << b.diagnostics(s);
    EXPECT_EQ(read_file(b.dir / "stderr.txt"),
              "nodewatch: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(s.output(), "");
  }
}

}  // namespace
