// The real binary and the user's terminal: the cursor, the modes put back on
// every way out (every deadly signal included), repaints after a resize or a
// suspend, a terminal too small, a terminal that hangs up or stops reading,
// a paste left unread, and standard input that is no terminal at all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/board.h"

namespace {

// A board with something in every label, so a screen is easy to recognise.
struct Running {
  explicit Running(const std::function<void(PtyOptions&)>& tweak = {}) {
    b.set(1, 'r');
    b.set(2, 'b');
    b.set(3, 'r');
    PtyOptions o = b.options();
    if (tweak) tweak(o);
    session = std::make_unique<PtySession>(o);
  }
  // The first pass is on the terminal.
  bool started() { return wait_for_label(s(), 3, " READY! ", passes(1)); }
  // What only a full repaint brings back: the key hint is drawn once.
  bool whole_screen_shows() {
    return s().wait_until(
        [&] {
          return text_at(s().screen(), key_hint_at, key_hint_width) == key_hint &&
                 label_shows(s().screen(), 1, " READY! ") &&
                 label_shows(s().screen(), 2, " IN USE ") &&
                 label_shows(s().screen(), 4, "OFF-HOOK");
        },
        passes(1));
  }
  PtySession& s() { return *session; }
  std::string diagnostics() { return b.diagnostics(s()); }

  E2eBoard b;
  std::unique_ptr<PtySession> session;
};

TEST(Terminal, CursorHiddenWhileRunningAndShownAfter) {
  Running r;
  ASSERT_TRUE(r.started()) << r.diagnostics();
  EXPECT_FALSE(r.s().screen().cursor_visible());
  r.s().send("qy");
  EXPECT_EQ(r.s().wait_exit(passes(1)), 0);
  EXPECT_TRUE(r.s().screen().cursor_visible());
}

// After quitting, the last screen stays on the terminal and the cursor waits
// on a fresh line below it; a terminal of 25 rows scrolls by that one line.
TEST(Terminal, FinalScreenStaysWithTheCursorBelowIt) {
  struct Case {
    const char* name;
    int rows;
    int shift;  // rows the screen moved up
  };
  const Case cases[] = {{"25 rows", 25, 1}, {"30 rows", 30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Running r([&](PtyOptions& o) { o.rows = c.rows; });
    ASSERT_TRUE(r.started()) << r.diagnostics();
    r.s().send("qy");
    EXPECT_EQ(r.s().wait_exit(passes(1)), 0);
    const VtermScreen& v = r.s().screen();
    const auto up = [&](ScreenPos at) { return ScreenPos{at.x, at.y - c.shift}; };
    EXPECT_EQ(text_at(v, up(key_hint_at), key_hint_width), key_hint) << v.dump();
    EXPECT_EQ(text_at(v, up(quit_prompt_at), static_cast<int>(quit_prompt.size())), quit_prompt);
    EXPECT_EQ(text_at(v, up(places_of(2).label), label_width), " IN USE ");
    EXPECT_EQ(v.cursor_x(), 1);
    EXPECT_EQ(v.cursor_y(), screen_rows + 1 - c.shift);
  }
}

// The signals that dump core leave no core file behind in the board.
bool no_core_dumps() {
  const rlimit none{0, 0};
  return setrlimit(RLIMIT_CORE, &none) == 0;
}

// Raw keyboard while it runs; the modes exactly as they were afterwards,
// whichever way it ended, the last screen still there, and nothing typed
// into the monitor left for the shell (two keys wait unread when the signal
// comes).
TEST(Terminal, ModesComeBackOnEveryWayOut) {
  struct Case {
    const char* name;
    const char* keys;
    int signal;
    int status;
  };
  // Every signal whose default action ends the program ends it so, the
  // terminal put back first.
  const Case cases[] = {
      {"q then y", "qy", 0, 0},
      {"SIGTERM", "", SIGTERM, 128 + SIGTERM},
      {"SIGINT", "", SIGINT, 128 + SIGINT},
      {"SIGHUP", "", SIGHUP, 128 + SIGHUP},
      {"Ctrl-C on the keyboard", "\x03", 0, 128 + SIGINT},
      {"Ctrl-\\ on the keyboard", "\x1c", 0, 128 + SIGQUIT},
      {"SIGQUIT", "", SIGQUIT, 128 + SIGQUIT},
      {"SIGUSR1", "", SIGUSR1, 128 + SIGUSR1},
      {"SIGUSR2", "", SIGUSR2, 128 + SIGUSR2},
      {"SIGALRM", "", SIGALRM, 128 + SIGALRM},
      {"SIGVTALRM", "", SIGVTALRM, 128 + SIGVTALRM},
      {"SIGPROF", "", SIGPROF, 128 + SIGPROF},
      {"SIGABRT", "", SIGABRT, 128 + SIGABRT},
      {"SIGSEGV", "", SIGSEGV, 128 + SIGSEGV},
      {"SIGBUS", "", SIGBUS, 128 + SIGBUS},
      {"SIGFPE", "", SIGFPE, 128 + SIGFPE},
      {"SIGILL", "", SIGILL, 128 + SIGILL},
      {"SIGSYS", "", SIGSYS, 128 + SIGSYS},
      {"SIGTRAP", "", SIGTRAP, 128 + SIGTRAP},
      {"SIGXCPU", "", SIGXCPU, 128 + SIGXCPU},
      {"SIGIO", "", SIGIO, 128 + SIGIO},
      {"SIGPWR", "", SIGPWR, 128 + SIGPWR},
      {"SIGSTKFLT", "", SIGSTKFLT, 128 + SIGSTKFLT},
      {"the first real-time signal", "", SIGRTMIN, 128 + SIGRTMIN},
      {"the last real-time signal", "", SIGRTMAX, 128 + SIGRTMAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Running r([](PtyOptions& o) { o.before_exec = no_core_dumps; });
    ASSERT_TRUE(r.started()) << r.diagnostics();
    const termios raw = r.s().slave_modes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    if (c.status != 0) {
      // Read by no one yet: the monitor looks at its keys once a pass.
      r.s().send("zz");
      EXPECT_TRUE(r.s().wait_until([&] { return r.s().unread_input() == 2; }, 2s));
    }
    r.s().send(c.keys);
    if (c.signal) r.s().signal(c.signal);
    EXPECT_EQ(r.s().wait_exit(passes(1)), c.status) << r.diagnostics();
    EXPECT_TRUE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
    EXPECT_EQ(r.s().unread_input(), 0u) << "typed keys left for the shell";
    EXPECT_TRUE(r.s().screen().cursor_visible());
    // Colours reset and wrap back on, so the shell's own output looks right.
    EXPECT_NE(r.s().output().rfind("\x1b[0m\x1b[?7h"), std::string::npos);
    EXPECT_TRUE(label_shows(r.s().screen(), 4, "OFF-HOOK") ||
                r.s().screen().text(places_of(4).label.x, places_of(4).label.y - 1, label_width) ==
                    "OFF-HOOK")
        << r.diagnostics();
  }
}

// Waiting for the key after a message, the keyboard is raw too; a signal
// there puts it back, and nothing but the message was written.
TEST(Terminal, ModesComeBackFromAMessage) {
  struct Case {
    const char* name;
    const char* keys;
    int signal;
    int status;
  };
  const Case cases[] = {
      {"a key", "x", 0, 1},
      {"Ctrl-C on the keyboard", "\x03", 0, 128 + SIGINT},
      {"SIGTERM", "", SIGTERM, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Running r([](PtyOptions& o) { o.args = {"9"}; });
    ASSERT_TRUE(r.s().wait_for_text("Press ANY key to exit!")) << r.diagnostics();
    EXPECT_EQ(r.s().slave_modes().c_lflag & (ICANON | ECHO), 0u);
    r.s().send(c.keys);
    if (c.signal) r.s().signal(c.signal);
    EXPECT_EQ(r.s().wait_exit(passes(1)), c.status) << r.diagnostics();
    EXPECT_TRUE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
    EXPECT_EQ(r.s().output().find('\x1b'), std::string::npos);
  }
}

// Ctrl-S is a key like any other: with the terminal's flow control left on
// it would stop the output until Ctrl-Q, and the monitor would seem to hang.
TEST(Terminal, CtrlSDoesNotFreezeTheOutput) {
  Running r;
  ASSERT_TRUE(r.started()) << r.diagnostics();
  EXPECT_EQ(r.s().slave_modes().c_iflag & IXON, 0u);
  r.s().send("\x13");
  r.b.set(4, 'r');
  EXPECT_TRUE(wait_for_label(r.s(), 4, " READY! ")) << r.diagnostics();
  EXPECT_TRUE(r.s().running());
}

bool ignore_sigint_and_sigusr1() {
  return signal(SIGINT, SIG_IGN) != SIG_ERR && signal(SIGUSR1, SIG_IGN) != SIG_ERR;
}

// A signal the program was started with set to ignore (nohup, trap '' INT,
// a job started in the background) stays ignored, and SIGXFSZ is always
// ignored: a write over the file-size limit is a write error, not the end.
TEST(Terminal, IgnoredSignalsStayIgnored) {
  const int signals[] = {SIGINT, SIGUSR1, SIGXFSZ};
  Running r([](PtyOptions& o) { o.before_exec = ignore_sigint_and_sigusr1; });
  ASSERT_TRUE(r.started()) << r.diagnostics();
  for (int sig : signals) r.s().signal(sig);
  r.s().send("\x03");  // Ctrl-C sends SIGINT
  EXPECT_TRUE(wait_for_spinner_turns(r.s(), 1)) << r.diagnostics();
  EXPECT_TRUE(r.s().running()) << r.diagnostics();
  r.s().send("qy");
  EXPECT_EQ(r.s().wait_exit(passes(1)), 0) << r.diagnostics();
  EXPECT_TRUE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
}

TEST(Terminal, ResizeRepaintsEverything) {
  Running r;
  ASSERT_TRUE(r.started()) << r.diagnostics();
  {
    SCOPED_TRACE("larger");
    r.s().screen().wipe();
    r.s().resize(100, 30);
    EXPECT_TRUE(r.whole_screen_shows()) << r.diagnostics();
  }
  {
    SCOPED_TRACE("smaller, then back: what was clipped shows again");
    r.s().resize(40, 12);
    EXPECT_TRUE(wait_for_label(r.s(), 1, " READY! ")) << r.diagnostics();
    r.s().screen().wipe();
    r.s().resize(80, 25);
    EXPECT_TRUE(r.whole_screen_shows()) << r.diagnostics();
  }
  {
    SCOPED_TRACE("at the quit question, which draws nothing until its key");
    r.s().send("q");
    ASSERT_TRUE(r.s().wait_for_text("Are You Sure? Y/N", passes(1))) << r.diagnostics();
    r.s().screen().wipe();
    r.s().resize(100, 30);
    EXPECT_TRUE(r.s().wait_until(
        [&] {
          return r.s().screen().contains("Are You Sure? Y/N") &&
                 label_shows(r.s().screen(), 1, " READY! ");
        },
        1s))
        << r.diagnostics();
    r.s().send("n");
    EXPECT_TRUE(wait_for_spinner_turns(r.s(), 1)) << r.diagnostics();
  }
  EXPECT_FALSE(r.s().screen().cursor_visible());
}

// Ctrl-Z as a shell's job: the terminal is put back while the program is
// stopped, and taken again, fully repainted, when fg continues it; the
// second time as the first.
TEST(Terminal, SuspendAndContinueRepaintsEverything) {
  struct Case {
    const char* name;
    const char* keys;
    int signal;
  };
  const Case cases[] = {{"Ctrl-Z", "\x1a", 0}, {"SIGTSTP", "", SIGTSTP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Running r([](PtyOptions& o) { o.job_control = true; });
    ASSERT_TRUE(r.started()) << r.diagnostics();
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      r.s().send(c.keys);
      if (c.signal) r.s().signal(c.signal);
      ASSERT_TRUE(r.s().wait_until([&] { return r.s().stopped(); }, passes(1))) << r.diagnostics();
      r.s().shell_takes_terminal();
      EXPECT_TRUE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
      EXPECT_TRUE(r.s().wait_until([&] { return r.s().screen().cursor_visible(); }, 2s));

      r.s().screen().wipe();
      r.s().continue_in_foreground();
      EXPECT_TRUE(r.whole_screen_shows()) << r.diagnostics();
      EXPECT_FALSE(r.s().screen().cursor_visible());
      EXPECT_FALSE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
    }
    // Still monitoring, and keys still work.
    r.b.set(4, 'r');
    EXPECT_TRUE(wait_for_label(r.s(), 4, " READY! ")) << r.diagnostics();
    r.s().send("qy");
    EXPECT_EQ(r.s().wait_exit(passes(1)), 0);
    EXPECT_TRUE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
  }
}

// A background whose every cell changes blink, foreground and background and
// is a glyph of three UTF-8 bytes: a frame of some 28 KB, more than a
// pseudo-terminal holds unread (about 19 KB on Linux).
std::string screen_too_big_for_the_terminal() {
  std::string art;
  for (int i = 0; i < 80 * 25 - 1; ++i)
    art += "\x1b[" + std::string(i % 2 ? "5;" : "0;") + std::to_string(30 + i % 8) + ";" +
           std::to_string(40 + (i * 3 + 1) % 8) + "m\xb0";
  return art;
}

// Waits, without reading the terminal, until pred holds.
bool wait_unread(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Ctrl-Z, then bg: continued in the background, the monitor watches on but
// the terminal stays the shell's, its modes and the flags of the open file
// description they share as the shell has them, and nothing is drawn over
// the shell's screen or read from its keyboard. fg gives it back, raw and
// repainted. Stopped by SIGSTOP, which no program sees, the same but for
// the modes, which only the shell can put back then. A user who may not open
// the terminal again writes to the description the shell shares, non-blocking
// only while the monitor has the terminal. A frame the terminal had no room
// for when the monitor stopped waits for the foreground too.
TEST(Terminal, ContinuedInTheBackgroundLeavesTheTerminalToTheShell) {
  struct Case {
    const char* name;
    const char* keys;
    int signal;
    bool modes_put_back;
    bool unprivileged;
    bool frame_waiting;
  };
  const Case cases[] = {
      {"Ctrl-Z", "\x1a", 0, true, false, false},
      {"SIGSTOP", "", SIGSTOP, false, false, false},
      {"Ctrl-Z, the terminal's description shared", "\x1a", 0, true, true, false},
      {"SIGSTOP, the rest of a frame waiting for room", "", SIGSTOP, false, false, true},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unprivileged) {
      // Only root can be a user who may not open the terminal again.
      if (geteuid() != 0) {
        skipped = "not run as root";
        continue;
      }
      E2eBoard probe;
      if (chmod(probe.dir.path().c_str(), 0755) == 0)
        skipped = cannot_run_unprivileged(probe.dir.path());
      if (!skipped.empty()) continue;
    }
    Running r([&](PtyOptions& o) {
      o.job_control = true;
      if (c.unprivileged && chmod(o.cwd.c_str(), 0755) == 0) o.before_exec = become_nobody;
      if (c.frame_waiting) write_file(o.cwd + "/kelvaret.ans", screen_too_big_for_the_terminal());
    });
    ASSERT_TRUE(r.started()) << r.diagnostics();
    const int shell_flags = r.s().initial_status_flags();
    if (c.unprivileged) {
      EXPECT_NE(r.s().shared_status_flags() & O_NONBLOCK, 0) << "the terminal was opened again";
    }
    if (c.frame_waiting) {
      // Unread, a resize's whole frame fills the terminal and the rest of it
      // waits in the monitor. About a pass, so the frame has been sent.
      r.s().resize(81, 25);
      const long woken = r.s().wakeups();
      ASSERT_TRUE(wait_unread([&] { return r.s().wakeups() >= woken + 4; }, passes(1)));
      ASSERT_TRUE(wait_unread([&] { return r.s().unread_output() >= 2048; }, passes(1)))
          << r.diagnostics();
    }
    r.s().send(c.keys);
    if (c.signal) r.s().signal(c.signal);
    ASSERT_TRUE(r.s().wait_until([&] { return r.s().stopped(); }, passes(1))) << r.diagnostics();
    if (c.modes_put_back) {
      ASSERT_TRUE(r.s().wait_until([&] { return r.s().screen().cursor_visible(); }, 2s));
    }
    r.s().shell_takes_terminal();
    const termios modes = r.s().slave_modes();
    // All it wrote before it stopped, the rest of a frame included.
    ASSERT_TRUE(r.s().read_all_written()) << r.diagnostics();
    const std::size_t written = r.s().output().size();
    const long woken = r.s().wakeups();
    r.s().continue_in_background();
    // About a pass in the background: as many pauses as a pass has.
    EXPECT_TRUE(r.s().wait_until([&] { return r.s().wakeups() >= woken + 4; }, passes(1)))
        << r.diagnostics();
    EXPECT_TRUE(same_terminal_modes(r.s().slave_modes(), modes));
    if (c.modes_put_back) {
      EXPECT_TRUE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
    }
    EXPECT_EQ(r.s().shared_status_flags() & O_NONBLOCK, shell_flags & O_NONBLOCK);
    EXPECT_EQ(r.s().output().substr(written), "") << "drew in the background";
    EXPECT_TRUE(r.s().running());
    EXPECT_FALSE(r.s().stopped()) << "touched the shell's terminal or read its keyboard";

    r.s().screen().wipe();
    r.s().continue_in_foreground();
    EXPECT_TRUE(r.whole_screen_shows()) << r.diagnostics();
    EXPECT_FALSE(r.s().screen().cursor_visible());
    EXPECT_FALSE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
    r.b.set(4, 'r');
    EXPECT_TRUE(wait_for_label(r.s(), 4, " READY! ")) << r.diagnostics();
    r.s().send("qy");
    EXPECT_EQ(r.s().wait_exit(passes(1)), 0);
    EXPECT_TRUE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
    EXPECT_EQ(r.s().shared_status_flags(), shell_flags);
  }
  if (!skipped.empty()) GTEST_SKIP() << "the shared description's case: " << skipped;
}

// Suspended while a message waits for its key: the terminal comes back as
// it was, and after the resume the message still waits, with nothing drawn.
TEST(Terminal, SuspendAtAMessage) {
  Running r([](PtyOptions& o) {
    o.args = {};
    o.job_control = true;
  });
  ASSERT_TRUE(r.s().wait_for_text("Press ANY key to exit!")) << r.diagnostics();
  r.s().send("\x1a");
  ASSERT_TRUE(r.s().wait_until([&] { return r.s().stopped(); }, passes(1))) << r.diagnostics();
  EXPECT_TRUE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
  r.s().signal(SIGCONT);
  r.s().resize(100, 30);
  EXPECT_TRUE(r.s().wait_until(
      [&] { return !same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()); }, 2s));
  r.s().pump(200ms);
  EXPECT_TRUE(r.s().running());
  r.s().send("x");
  EXPECT_EQ(r.s().wait_exit(passes(1)), 1);
  EXPECT_EQ(r.s().output(),
            "You MUST enter a number of nodes parameter....\r\nPress ANY key to exit!\r\n");
  EXPECT_TRUE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
}

// On a terminal smaller than the screen, what fits shows exactly as on a
// full-size one, and nothing wraps or scrolls.
TEST(Terminal, SmallTerminalIsClippedNeverScrolled) {
  struct Case {
    const char* name;
    int columns, rows;
  };
  const Case cases[] = {{"40x12", 40, 12}, {"79x25", 79, 25}, {"80x24", 80, 24}, {"79x24", 79, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Running full;
    Running small([&](PtyOptions& o) {
      o.columns = c.columns;
      o.rows = c.rows;
    });
    ASSERT_TRUE(full.started()) << full.diagnostics();
    ASSERT_TRUE(wait_for_label(small.s(), 1, " READY! ")) << small.diagnostics();
    // Into the second pass on both, so every steady cell has been drawn (an
    // off-hook panel is blanked at the end of the first).
    ASSERT_TRUE(wait_for_spinner_turns(full.s(), 4)) << full.diagnostics();
    // The small one started with it and is as far on; one more turn of its
    // own, to be sure.
    ASSERT_TRUE(wait_for_spinner_turns(small.s(), 1)) << small.diagnostics();
    EXPECT_EQ(small.s().screen().scrolled(), 0);
    // Below 80x24 the last row shows the size notice instead (80x24 itself
    // loses only row 25, which holds nothing of ours).
    const bool notice = c.columns < 80 || c.rows < 24;
    EXPECT_EQ(small.s().screen().row_text(c.rows).starts_with("nodewatch needs 80x24"), notice)
        << small.diagnostics();
    std::string differences;
    for (int y = 1; y <= c.rows - (notice ? 1 : 0); ++y) {
      for (int x = 1; x <= c.columns; ++x) {
        if (y == 1 && (x == 4 || x >= 70)) continue;  // spinner and clock move
        const SeenCell a = full.s().screen().cell(x, y);
        const SeenCell b = small.s().screen().cell(x, y);
        if (a.ch != b.ch || a.fg != b.fg || a.bg != b.bg || a.blink != b.blink)
          differences += " " + std::to_string(x) + "," + std::to_string(y) + ":" + utf8_of(a.ch) +
                         "/" + std::to_string(a.fg) + "/" + std::to_string(a.bg) + " vs " +
                         utf8_of(b.ch) + "/" + std::to_string(b.fg) + "/" + std::to_string(b.bg);
      }
    }
    EXPECT_EQ(differences, "") << small.diagnostics() << full.diagnostics();
    EXPECT_FALSE(small.s().screen().cursor_visible());
  }
}

bool ignore_sighup() { return signal(SIGHUP, SIG_IGN) != SIG_ERR; }

// A terminal that hangs up ends the program within a pass, whether the
// hang-up signal reaches it or not, and it does not spin on the dead line.
// Without the signal, the dead terminal is a failed write: status 1.
TEST(Terminal, HangUpEndsTheProgramWithoutSpinning) {
  struct Case {
    const char* name;
    bool job_control;
    bool sighup_blocked;
    bool sighup_ignored;
    int status;
  };
  const Case cases[] = {
      {"SIGHUP to the session leader", false, false, false, 128 + SIGHUP},
      {"SIGHUP passed on by a shell", true, false, false, 128 + SIGHUP},
      {"no SIGHUP: the dead terminal itself", false, true, false, 1},
      {"SIGHUP ignored, as under nohup", false, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto started = std::chrono::steady_clock::now();
    Running r([&](PtyOptions& o) {
      o.job_control = c.job_control;
      if (c.sighup_blocked) o.blocked_signals = {SIGHUP};
      if (c.sighup_ignored) o.before_exec = ignore_sighup;
    });
    ASSERT_TRUE(r.started()) << r.diagnostics();
    r.s().close_master();
    EXPECT_EQ(r.s().wait_exit(passes(1)), c.status) << r.diagnostics();
    // A program spinning on the dead line would use about all of the time.
    const auto lasted = std::chrono::steady_clock::now() - started;
    EXPECT_LT(r.s().cpu_time(), lasted / 2 + 200ms);
  }
}

// A terminal that stops reading (a dead ssh link, a stalled serial line)
// holds up nothing: the hang-up and termination signals end the program at
// once, the terminal put back. (Left alone, the program gives up on such a
// terminal after 30 s: tests/unit/terminal_device_test.cpp, with a shorter
// limit.)
TEST(Terminal, ATerminalThatStopsReadingCannotHoldTheProgram) {
  struct Case {
    const char* name;
    int signal;
    int status;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", SIGHUP, 128 + SIGHUP},
      {"SIGINT", SIGINT, 128 + SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.dir.write("kelvaret.ans", screen_too_big_for_the_terminal());
    b.set(1, 'r');
    const auto started = std::chrono::steady_clock::now();
    PtySession s(b.options());
    // Never read: the first frame fills the terminal, and a resize asks for
    // another whole one, which waits behind it.
    ASSERT_TRUE(wait_unread([&] { return s.unread_output() >= 2048; }, passes(1)))
        << b.diagnostics(s);
    s.resize(81, 25);
    const long woken = s.wakeups();
    ASSERT_TRUE(wait_unread([&] { return s.wakeups() >= woken + 2; }, passes(1)));
    EXPECT_TRUE(s.running()) << b.diagnostics(s);
    s.signal(c.signal);
    ASSERT_TRUE(wait_unread([&] { return !s.running(); }, passes(1))) << b.diagnostics(s);
    EXPECT_EQ(s.wait_exit(), c.status) << b.diagnostics(s);
    EXPECT_TRUE(same_terminal_modes(s.slave_modes(), s.initial_modes()));
    EXPECT_TRUE(s.screen().cursor_visible()) << "the sequence that puts it back came last";
    EXPECT_LT(s.cpu_time(), (std::chrono::steady_clock::now() - started) / 2 + 200ms);
    EXPECT_EQ(read_file(b.dir / "stderr.txt"), "");
  }
}

// A paste into the monitor, run from an interactive bash as a sysop runs it:
// the first keys end the program, and nothing of the rest reaches the
// shell, which would run it. The paste is longer than the monitor reads at
// once, so most of it is still unread when the program ends.
TEST(Terminal, APasteIsNotLeftForTheShell) {
  struct Case {
    const char* name;
    const char* command;  // after the program's path
    const char* keys;     // before the paste
    const char* shows;    // once they have been taken
  };
  const Case cases[] = {
      {"while monitoring", " 4", "", " READY! "},
      {"at the quit question", " 4", "q", "Are You Sure? Y/N"},
      {"at a message", "", "", "Press ANY key to exit!"},
  };
  std::string paste;
  for (int k = 0; k < 40; ++k) paste += "touch pasted-" + std::to_string(k) + "\r";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.set(1, 'r');
    PtyOptions o = b.options({"--noprofile", "--norc", "-i"});
    o.program = "/bin/bash";
    o.stderr_path.clear();  // where bash prompts
    o.env.push_back("PS1=shell$ ");
    o.env.push_back("HISTFILE=/dev/null");
    PtySession s(o);
    ASSERT_TRUE(s.wait_for_text("shell$ ")) << b.diagnostics(s);
    s.send(std::string(NODEWATCH_BINARY) + c.command + "\r");
    ASSERT_TRUE(wait_for_label(s, 1, " READY! ") || std::string_view(c.command).empty())
        << b.diagnostics(s);
    s.send(c.keys);
    ASSERT_TRUE(s.wait_for_text(c.shows)) << b.diagnostics(s);
    s.screen().wipe();
    s.send(paste);
    // The shell is back, and has run whatever reached it by the time it
    // runs the next command.
    ASSERT_TRUE(s.wait_for_text("shell$ ", passes(1))) << b.diagnostics(s);
    s.send("echo done-$((6 * 7))\r");
    EXPECT_TRUE(s.wait_for_text("done-42")) << b.diagnostics(s);
    std::string ran;
    for (int k = 0; k < 40; ++k)
      if (std::filesystem::exists(b.dir / ("pasted-" + std::to_string(k))))
        ran += " " + std::to_string(k);
    EXPECT_EQ(ran, "") << "the shell ran these lines of the paste\n" << b.diagnostics(s);
    EXPECT_FALSE(s.screen().contains("pasted-")) << "the shell saw the paste\n" << b.diagnostics(s);
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
  }
}

// With standard input not a terminal, its bytes are the keystrokes and its
// end counts as one: nothing waits forever, and waiting costs no CPU.
TEST(Terminal, StandardInputThatIsNoTerminal) {
  enum class Input { dev_null, pipe };
  struct Case {
    const char* name;
    Input input;
    std::vector<std::string> args;
    const char* bytes;  // written to the pipe once the program runs
    bool close;         // then the pipe is closed
    bool first_pass;    // the monitor's first pass shows
    int status;
  };
  const Case cases[] = {
      {"no argument, /dev/null", Input::dev_null, {}, "", false, false, 1},
      {"monitor, /dev/null", Input::dev_null, {"4"}, "", false, false, 0},
      {"no argument, a byte on a pipe", Input::pipe, {}, "x", false, false, 1},
      {"zero nodes, a closed pipe", Input::pipe, {"0"}, "", true, false, 0},
      {"monitor, q then y on a pipe", Input::pipe, {"4"}, "qy", false, true, 0},
      {"monitor, the pipe closed", Input::pipe, {"4"}, "", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto started = std::chrono::steady_clock::now();
    Running r([&](PtyOptions& o) {
      o.args = c.args;
      if (c.input == Input::dev_null) o.stdin_path = "/dev/null";
      o.stdin_pipe = c.input == Input::pipe;
    });
    if (c.first_pass) {
      ASSERT_TRUE(r.started()) << r.diagnostics();
      // A pipe with nothing in it is no key: the monitor goes on past a
      // pass's key check.
      EXPECT_TRUE(wait_for_spinner_turns(r.s(), 5)) << r.diagnostics();
      EXPECT_TRUE(r.s().running());
      // The terminal's modes are not the program's to change.
      EXPECT_TRUE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
    }
    r.s().send_stdin(c.bytes);
    if (c.close) r.s().close_stdin();
    EXPECT_EQ(r.s().wait_exit(passes(1)), c.status) << r.diagnostics();
    const auto lasted = std::chrono::steady_clock::now() - started;
    EXPECT_LT(r.s().cpu_time(), lasted / 2 + 200ms);
    EXPECT_TRUE(same_terminal_modes(r.s().slave_modes(), r.s().initial_modes()));
  }
}

}  // namespace
