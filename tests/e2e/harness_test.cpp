// The harness the end-to-end tests stand on, tried on plain shell commands:
// if it misread a colour, lost a key or a status, or could not tell a stopped
// or spinning program, every test above it would be wrong without knowing.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/board.h"
#include "tests/support/pty_session.h"

namespace {

PtyOptions shell(std::string script) {
  PtyOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", std::move(script)};
  return o;
}

TEST(PtyHarness, ReportsOutputAndExitStatus) {
  struct Case {
    const char* name;
    const char* script;
    int status;
  };
  const Case cases[] = {
      {"exit code", "printf 'hello\\n'; exit 3", 3},
      {"killed by a signal", "printf 'hello\\n'; kill -TERM $$", 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s(shell(c.script));
    EXPECT_EQ(s.wait_exit(), c.status);
    // The terminal's own output processing turns the line feed into CR LF.
    EXPECT_EQ(s.output(), "hello\r\n");
    EXPECT_EQ(s.screen().row_text(1).substr(0, 5), "hello");
    EXPECT_EQ(s.screen().cursor_y(), 2);
  }
}

TEST(PtyHarness, WaitingForTextThatNeverComesGivesUpAtTheDeadline) {
  PtySession s(shell("printf 'abc'; sleep 30"));
  EXPECT_TRUE(s.wait_for_text_at(1, 1, "abc", 5s));
  // Given up at the deadline, not at the program's end: it still sleeps.
  EXPECT_FALSE(s.wait_for_text("xyz", 300ms));
  EXPECT_FALSE(s.wait_for_text_at(2, 1, "abc", 100ms));
  EXPECT_EQ(s.wait_exit(100ms), -1);
}

// The renderer's colours in ECMA-48 order come back as DOS colours.
TEST(VtermScreenColours, SgrMapsToDosColours) {
  struct Case {
    const char* name;
    const char* sgr;
    int fg, bg;
    bool blink;
  };
  const Case cases[] = {
      {"black on light grey", "0;30;47", 0, 7, false},
      {"blinking black on light grey", "0;5;30;47", 0, 7, true},
      {"white on black", "0;97;40", 15, 0, false},
      {"red is DOS 4", "0;31;41", 4, 4, false},
      {"blue is DOS 1", "0;34;44", 1, 1, false},
      {"yellow is DOS 6 / 14", "0;93;43", 14, 6, false},
      {"cyan is DOS 3 / 11", "0;96;46", 11, 3, false},
      {"magenta is DOS 5 / 13", "0;95;45", 13, 5, false},
      {"bright blue is DOS 9", "0;94;40", 9, 0, false},
      {"blink off again", "0;5;37;40m\x1b[25", 7, 0, false},
      {"terminal default", "0", -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtermScreen v(10, 2);
    v.feed(std::string("\x1b[") + c.sgr + "mX");
    const SeenCell cell = v.cell(1, 1);
    EXPECT_EQ(cell.ch, U'X');
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
    EXPECT_EQ(cell.blink, c.blink);
  }
}

TEST(VtermScreenState, TracksCursorModeScrollingAndWipe) {
  VtermScreen v(10, 3);
  EXPECT_TRUE(v.cursor_visible());
  v.feed("\x1b[?25l");
  EXPECT_FALSE(v.cursor_visible());
  v.feed("\x1b[?25h");
  EXPECT_TRUE(v.cursor_visible());

  v.feed("a\r\nb\r\nc");
  EXPECT_EQ(v.scrolled(), 0);
  v.feed("\r\nd\r\ne");
  EXPECT_EQ(v.scrolled(), 2);
  EXPECT_EQ(v.row_text(1), "c         ");

  v.feed("\x1b[2;4H");
  v.wipe();
  EXPECT_FALSE(v.contains("c"));
  EXPECT_EQ(v.cursor_x(), 4);
  EXPECT_EQ(v.cursor_y(), 2);
  v.feed("\xe2\x96\x88");  // a block glyph, in UTF-8
  EXPECT_EQ(v.cell(4, 2).ch, U'\u2588');
  EXPECT_EQ(v.find("\xe2\x96\x88"), std::make_pair(4, 2));
}

TEST(PtyHarness, KeysReachTheProgramAndStandardInputCanBeAnother) {
  {
    SCOPED_TRACE("keys typed on the terminal");
    PtySession s(shell("read line; echo \"got $line\""));
    s.send("abc\r");
    EXPECT_TRUE(s.wait_for_text("got abc"));
    EXPECT_EQ(s.wait_exit(), 0);
  }
  {
    SCOPED_TRACE("a pipe");
    PtyOptions o = shell("read line; echo \"got $line\"; read more || echo ended");
    o.stdin_pipe = true;
    PtySession s(o);
    s.send_stdin("hi\n");
    EXPECT_TRUE(s.wait_for_text("got hi"));
    EXPECT_EQ(s.wait_exit(200ms), -1);  // the pipe is still open
    s.close_stdin();
    EXPECT_TRUE(s.wait_for_text("ended"));
    EXPECT_EQ(s.wait_exit(), 0);
  }
  {
    SCOPED_TRACE("a file");
    PtyOptions o = shell("cat; echo done");
    o.stdin_path = "/dev/null";
    PtySession s(o);
    EXPECT_TRUE(s.wait_for_text("done"));
    EXPECT_EQ(s.wait_exit(), 0);
  }
}

TEST(PtyHarness, EnvironmentEntriesReplaceInheritedOnes) {
  PtyOptions o = shell("echo \"[$TERM] [$NODEWATCH_HARNESS]\"; env | grep -c '^TERM='");
  o.env = {"NODEWATCH_HARNESS=yes", "TERM=vt100"};
  PtySession s(o);
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_TRUE(s.screen().contains("[vt100] [yes]")) << s.screen().dump();
  EXPECT_EQ(s.screen().row_text(2).substr(0, 2), "1 ");
}

TEST(PtyHarness, SeesTheTerminalModesAProgramLeaves) {
  {
    PtySession s(shell("true"));
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(same_terminal_modes(s.slave_modes(), s.initial_modes()));
  }
  {
    PtySession s(shell("stty raw -echo"));
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_FALSE(same_terminal_modes(s.slave_modes(), s.initial_modes()));
    EXPECT_EQ(s.slave_modes().c_lflag & ECHO, 0u);
  }
}

TEST(PtyHarness, ResizeReachesTheProgram) {
  PtySession s(shell("trap 'stty size' WINCH; echo ready; while :; do sleep 0.05; done"));
  ASSERT_TRUE(s.wait_for_text("ready"));
  s.resize(100, 30);
  EXPECT_TRUE(s.wait_for_text("30 100"));
  EXPECT_EQ(s.screen().columns(), 100);
  EXPECT_EQ(s.screen().rows(), 30);
}

TEST(PtyHarness, HangUpReachesTheProgram) {
  struct Case {
    const char* name;
    bool job_control;
  };
  const Case cases[] = {{"session leader", false}, {"job under a leader", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions o = shell("echo ready; while :; do sleep 0.05; done");
    o.job_control = c.job_control;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for_text("ready"));
    s.close_master();
    EXPECT_EQ(s.wait_exit(5s), 128 + SIGHUP);
  }
}

// Whatever the program left in its group ends with the session: a child
// that ignores the hang-up, left by a program that has ended and been
// reaped, and the tracee of a strace that is killed, which the kernel
// lets go on.
TEST(PtyHarness, LeavesNoProcessOfItsSessionBehind) {
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    bool ends = false;  // waited for, else ended by the session
  };
  const Case cases[] = {
      {"a child left running",
       "/bin/sh",
       {"-c", "trap '' HUP; sleep 300 & echo \"pid $!.\""},
       true},
      {"the tracee of a strace killed",
       "/usr/bin/strace",
       {"-qq", "-o", "/dev/null", "/bin/sh", "-c", "echo \"pid $$.\"; exec sleep 300"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (::access(c.program.c_str(), X_OK) != 0) continue;
    pid_t left = 0;
    {
      PtyOptions o;
      o.program = c.program;
      o.args = c.args;
      PtySession s(o);
      ASSERT_TRUE(s.wait_for_text("."));
      const std::string out = s.output();
      left = std::stoi(out.substr(out.find("pid ") + 4));
      if (c.ends) {
        EXPECT_EQ(s.wait_exit(5s), 0);
      }
    }
    // Gone, or a zombie that its new parent has yet to reap.
    const auto gone = [&] {
      std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
      std::string text;
      std::getline(stat, text);
      const std::size_t close = text.rfind(')');
      return !stat || close == std::string::npos || text.compare(close, 3, ") Z") == 0;
    };
    for (int i = 0; i < 100 && !gone(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(gone()) << "pid " << left << " still runs";
    if (!gone()) kill(left, SIGKILL);
  }
}

TEST(PtyHarness, JobControlPutsTheProgramInTheForegroundGroup) {
  // ps pads its numbers to the column's width; the shell's word splitting
  // drops the padding.
  // Fields 5 and 8 of /proc/PID/stat: its process group, the terminal's foreground group.
  PtyOptions o = shell("set -- $(cat /proc/$$/stat); echo pgid $5 tpgid $8");
  o.job_control = true;
  PtySession s(o);
  EXPECT_EQ(s.wait_exit(), 0);
  const std::string own = std::to_string(s.pid());
  EXPECT_TRUE(s.screen().contains("pgid " + own + " tpgid " + own)) << s.screen().dump();
}

TEST(PtyHarness, JobControlLetsCtrlZStopTheProgram) {
  struct Case {
    const char* name;
    bool job_control;
    bool stops;
  };
  // A session leader's own process group is orphaned, and the kernel drops a
  // stop signal sent to it: only a job under a leader really stops.
  const Case cases[] = {{"session leader", false, false}, {"job under a leader", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions o;
    o.program = "/bin/sleep";
    o.args = {"30"};
    o.job_control = c.job_control;
    PtySession s(o);
    s.pump(100ms);
    s.send("\x1a");
    EXPECT_EQ(s.wait_until([&] { return s.stopped(); }, 2s), c.stops);
    s.signal(SIGCONT);
    EXPECT_TRUE(s.wait_until([&] { return !s.stopped(); }, 2s));
    EXPECT_TRUE(s.running());
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(5s), 128 + SIGTERM);
  }
}

TEST(PtyHarness, BlockedSignalsStayBlockedInTheProgram) {
  // A shell may clear the mask it was given; grep reports it as it came.
  PtyOptions o;
  o.program = "/usr/bin/grep";
  o.args = {"SigBlk", "/proc/self/status"};
  o.blocked_signals = {SIGHUP};
  PtySession s(o);
  EXPECT_EQ(s.wait_exit(), 0);
  // SIGHUP is signal 1: the mask's lowest bit.
  EXPECT_TRUE(s.screen().contains("0000000000000001")) << s.screen().dump();
}

TEST(PtyHarness, ToldASpinningProgramFromAWaitingOne) {
  PtySession spinning(shell("while :; do :; done"));
  PtySession waiting(shell("sleep 1"));
  spinning.pump(1s);
  spinning.signal(SIGKILL);
  EXPECT_EQ(spinning.wait_exit(), 128 + SIGKILL);
  EXPECT_EQ(waiting.wait_exit(), 0);
  EXPECT_GT(spinning.cpu_time(), 200ms);
  EXPECT_LT(waiting.cpu_time(), 200ms);
}

}  // namespace
