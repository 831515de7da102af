// Faults on the real binary: watched files that are not what they should be
// (a FIFO, a directory, a device, a dangling symlink, a symlink loop, a file
// it may not read), a door file rewritten all the time, directories that do
// not exist, a 2 GB door file, 100,000 names in a watched directory, screen
// files of 8 MiB that only scroll or erase, and standard output that fails.
// Whatever happens, the monitor goes on at its pace and shows the right
// state within a pass or two, quits on q y, and leaves the terminal as it
// found it; output that fails ends it with status 1 and says why.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"
#include "console/text_screen.h"
#include "screen/builtin_art.h"
#include "tests/e2e/board.h"
#include "tests/support/hostile_files.h"
#include "tests/support/screen_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What stands where a watched file should be.
enum class Kind { fifo, directory, device, dangling_symlink, symlink_loop, unreadable };

void take_away(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  fs::remove(path + ".b", ec);  // the other half of a symlink loop
}

void replace_with(Kind kind, const std::string& path) {
  take_away(path);
  switch (kind) {
    case Kind::fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Kind::directory:
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
      break;
    case Kind::device:
      // /dev/zero's numbers: a reader would never reach its end. Only root
      // makes device nodes; a symlink to one is the same to a reader.
      if (mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0) {
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
      }
      break;
    case Kind::dangling_symlink:
      ASSERT_EQ(symlink((path + ".gone").c_str(), path.c_str()), 0);
      break;
    case Kind::symlink_loop:
      ASSERT_EQ(symlink((path + ".b").c_str(), path.c_str()), 0);
      ASSERT_EQ(symlink(path.c_str(), (path + ".b").c_str()), 0);
      break;
    case Kind::unreadable:
      // What shows if it is read after all: a caller, lines of text.
      write_file(path, door("READ", "ANYWAY", "NOWHERE", "1", "1"));
      ASSERT_EQ(chmod(path.c_str(), 0), 0);
      break;
  }
}

// --- What the screen shows ------------------------------------------------

char label_state(const VtermScreen& s, int node) {
  if (label_shows(s, node, " READY! ")) return 'r';
  if (label_shows(s, node, " IN USE ")) return 'b';
  if (label_shows(s, node, "OFF-HOOK")) return '-';
  return '?';
}

// Labels by node: 'r' ready, 'b' in use, '-' off-hook.
bool labels_are(const VtermScreen& s, std::string_view states) {
  for (int n = 1; n <= 4; ++n)
    if (label_state(s, n) != states[n - 1]) return false;
  return true;
}

std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

struct Caller {
  std::string first, last, location, security, minutes;
  std::string door_file() const { return door(first, last, location, security, minutes); }
};

const Caller john{"JOHN", "SMITH", "SPRINGFIELD, IL", "100", "45"};
const Caller mary{"MARY-JANE", "VAN DER BERG", "ROTTERDAM", "255", "120"};

// The caller's name, security level and location on node n's panel, with
// nothing of an earlier caller's longer texts beside them. The minutes count
// down, so they are checked on their own.
bool caller_shows(const VtermScreen& s, int node, const Caller& c) {
  return text_at(s, field_at(node, first_name), 28) == padded(c.first + " " + c.last, 28) &&
         text_at(s, field_at(node, security_level), 5) == padded(c.security, 5) &&
         text_at(s, field_at(node, location), 25) == padded(c.location, 25);
}

bool minutes_show(const VtermScreen& s, int node, std::string_view minutes) {
  return text_at(s, field_at(node, minutes_left), static_cast<int>(minutes.size()) + 2) ==
         " " + std::string(minutes) + " ";
}

bool panel_blank(const VtermScreen& s, int node) {
  // Between the security level and the minutes the background has its
  // caption.
  return text_at(s, field_at(node, first_name), 28) == std::string(28, ' ') &&
         text_at(s, field_at(node, security_level), 5) == std::string(5, ' ') &&
         text_at(s, field_at(node, minutes_left), 5) == std::string(5, ' ') &&
         text_at(s, field_at(node, location), 25) == std::string(25, ' ');
}

// Where the background differs from the given screen's characters, as
// "x,y" entries; empty when it does not.
std::string background_differences(const VtermScreen& s, const TextScreen& want) {
  std::string out;
  for (int y = 1; y <= screen_rows; ++y)
    for (int x = 1; x <= screen_columns; ++x)
      if (!drawn_by_the_monitor(x, y) && utf8_of(s.cell(x, y).ch) != cp437_utf8(want.cell(x, y).ch))
        out += " " + std::to_string(x) + "," + std::to_string(y);
  return out;
}

// The screen a screen file of these bytes draws.
TextScreen background_of(std::string_view bytes) { return draw_screen_file(bytes).screen; }

TextScreen builtin_background() { return background_of(builtin_art()); }

// --- Passes and what they cost --------------------------------------------

// When each of the next `count` passes began: the spinner turns from '\'
// back to '|' at the start of every pass.
std::vector<Clock::time_point> next_pass_starts(PtySession& s, int count) {
  std::vector<Clock::time_point> starts;
  std::string last = text_at(s.screen(), spinner_at, 1);
  s.wait_until(
      [&] {
        const std::string now = text_at(s.screen(), spinner_at, 1);
        if (now == "|" && last != "|") starts.push_back(Clock::now());
        last = now;
        return static_cast<int>(starts.size()) >= count;
      },
      passes(2 * count));  // room for a loaded machine
  return starts;
}

// The monitor goes on with its passes, and does not spin through them: they
// never come quicker than their four pauses make them. How much slower they
// may come on a loaded machine is the bench's to measure, not this.
void expect_steady_pace(PtySession& s) {
  const std::vector<Clock::time_point> starts = next_pass_starts(s, 4);
  ASSERT_EQ(starts.size(), 4u) << "the spinner stopped turning";
  const auto each =
      std::chrono::duration_cast<std::chrono::milliseconds>(starts.back() - starts.front()) / 3;
  EXPECT_GT(each, 1500ms) << "the passes spin";
}

// Bytes the program has read with read(2) and its kind so far.
long long bytes_read(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// --- The faults -----------------------------------------------------------

// Each fault sets the board up before the monitor starts, then, while it
// runs, checks what it shows (more faults and their repair included).
struct Fault {
  void (*arrange)(E2eBoard& b, Kind kind);
  void (*run)(E2eBoard& b, PtySession& s, Kind kind);
  int status;    // after q y
  bool monitor;  // false: the program refuses to start, with a message
};

#define WAIT_FOR(what, deadline) \
  EXPECT_TRUE(s.wait_until([&] { return (what); }, deadline)) << b.diagnostics(s)

// Node 1's ready semaphore and node 2's busy one are the fault: they count
// as absent, and as soon as real files replace them the labels follow.
const Fault semaphores{[](E2eBoard& b, Kind kind) {
                         replace_with(kind, b.dir / "sem/raready.1");
                         b.set(2, 'r');
                         replace_with(kind, b.dir / "sem/rabusy.2");
                         b.set(3, 'b');
                         b.set(4, 'r');
                       },
                       [](E2eBoard& b, PtySession& s, Kind) {
                         WAIT_FOR(labels_are(s.screen(), "-rbr"), passes(2));
                         take_away(b.dir / "sem/raready.1");
                         take_away(b.dir / "sem/rabusy.2");
                         b.set(1, 'r');
                         b.set(2, 'b');
                         WAIT_FOR(labels_are(s.screen(), "rbbr"), passes(2));
                       },
                       0, true};

// Node 2's door file is the fault from the start: in use, no caller. Then
// node 1's turns into one while its caller shows, and a real door file takes
// the place of node 2's: node 2's caller shows, and by then the same pass
// has found node 1's fault and kept its caller.
const Fault door_files{
    [](E2eBoard& b, Kind kind) {
      b.set(1, 'b');
      b.door_file(1, john.door_file());
      b.set(2, 'b');
      replace_with(kind, b.dir / "n2/dorinfo1.def");
      b.set(3, 'r');
    },
    [](E2eBoard& b, PtySession& s, Kind kind) {
      WAIT_FOR(labels_are(s.screen(), "bbr-") && caller_shows(s.screen(), 1, john), passes(2));
      EXPECT_TRUE(panel_blank(s.screen(), 2)) << b.diagnostics(s);
      replace_with(kind, b.dir / "n1/dorinfo1.def");
      take_away(b.dir / "n2/dorinfo1.def");
      b.door_file(2, mary.door_file());
      WAIT_FOR(caller_shows(s.screen(), 2, mary) && minutes_show(s.screen(), 2, "120"), passes(2));
      EXPECT_TRUE(caller_shows(s.screen(), 1, john)) << b.diagnostics(s);
      EXPECT_TRUE(labels_are(s.screen(), "bbr-")) << b.diagnostics(s);
    },
    0, true};

// The screen file is read once, at the start: one that leads nowhere is no
// screen file (the built-in copy shows); anything else there draws nothing.
const Fault screen_file{
    [](E2eBoard& b, Kind kind) {
      for (int n = 1; n <= 4; ++n) b.set(n, 'r');
      replace_with(kind, b.dir / "kelvaret.ans");
    },
    [](E2eBoard& b, PtySession& s, Kind kind) {
      // The clock is written at the end of the first pass.
      WAIT_FOR(text_at(s.screen(), clock_colon_at, 1) == ":" && labels_are(s.screen(), "rrrr"),
               passes(1));
      const TextScreen want = kind == Kind::dangling_symlink ? builtin_background() : TextScreen();
      EXPECT_EQ(background_differences(s.screen(), want), "") << b.diagnostics(s);
      EXPECT_EQ(text_at(s.screen(), key_hint_at, key_hint_width), key_hint);
    },
    0, true};

// Without a readable sysop.cfg the program says so and waits for a key; q is
// that key, and it ends with status 1, the terminal never taken over.
const Fault sysop_cfg{[](E2eBoard& b, Kind kind) { replace_with(kind, b.dir / "sysop.cfg"); },
                      [](E2eBoard& b, PtySession& s, Kind) {
                        WAIT_FOR(s.screen().contains("Can't locate the sysop.cfg file...") &&
                                     s.screen().contains("Press any key to exit...."),
                                 passes(1));
                        s.pump(300ms);
                        EXPECT_TRUE(s.running()) << "did not wait for a key";
                        EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "drew a screen";
                      },
                      1, false};

// Node 1's door file deleted and rewritten, a few bytes at a time, hundreds
// of times a second, between a long caller and a short one: the monitor
// keeps its pace, and once the writer stops the caller it left shows whole.
const Fault racing_writer{
    [](E2eBoard& b, Kind) {
      b.set(1, 'b');
      b.door_file(1, john.door_file());
      b.set(2, 'r');
    },
    [](E2eBoard& b, PtySession& s, Kind) {
      WAIT_FOR(caller_shows(s.screen(), 1, john), passes(2));
      const Caller last{"FINAL", "CALLER", "HOME TOWN", "77", "30"};
      const std::string path = b.dir / "n1/dorinfo1.def";
      std::atomic<int> rewrites{0};
      {
        std::jthread writer([&](std::stop_token stop) {
          const std::string contents[] = {
              Caller{"ALEXANDRA", "WOLFESCHLEGELSTEIN", "ST. JOHN'S, NEWFOUNDLAND", "50", "60"}
                  .door_file(),
              Caller{"BO", "LI", "X", "5", "9"}.door_file()};
          for (int k = 0; !stop.stop_requested(); ++k) {
            ::unlink(path.c_str());
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
              const std::string& c = contents[k % 2];
              for (std::size_t i = 0; i < c.size(); i += 7)
                if (::write(fd, c.data() + i, std::min<std::size_t>(7, c.size() - i)) < 0) break;
              ::close(fd);
            }
            ++rewrites;
            std::this_thread::sleep_for(1ms);
          }
        });
        expect_steady_pace(s);
      }
      EXPECT_GT(rewrites.load(), 100) << "the writer hardly ran";
      EXPECT_TRUE(s.running());
      b.door_file(1, last.door_file());
      WAIT_FOR(caller_shows(s.screen(), 1, last) && label_shows(s.screen(), 2, " READY! "),
               passes(2));
    },
    0, true};

// The semaphore directory sysop.cfg names does not exist: every node is
// off-hook, until it is made and filled.
const Fault missing_semaphore_directory{[](E2eBoard& b, Kind) {
                                          b.write_absolute_config("nosuch/\nn1/\nn2/\nn3/\nn4/\n");
                                          b.set(1, 'r');  // in sem/, not watched
                                        },
                                        [](E2eBoard& b, PtySession& s, Kind) {
                                          WAIT_FOR(labels_are(s.screen(), "----"), passes(2));
                                          b.dir.mkdir("nosuch");
                                          b.dir.write("nosuch/raready.1", "");
                                          b.dir.write("nosuch/rabusy.2", "");
                                          WAIT_FOR(labels_are(s.screen(), "rb--"), passes(2));
                                        },
                                        0, true};

// Node 2's directory does not exist: in use, with no caller, until it is
// made with a door file in it.
const Fault missing_node_directory{
    [](E2eBoard& b, Kind) {
      b.write_absolute_config("sem/\nn1/\ngone/\nn3/\nn4/\n");
      b.set(1, 'b');
      b.door_file(1, john.door_file());
      b.set(2, 'b');
    },
    [](E2eBoard& b, PtySession& s, Kind) {
      WAIT_FOR(labels_are(s.screen(), "bb--") && caller_shows(s.screen(), 1, john), passes(2));
      EXPECT_TRUE(panel_blank(s.screen(), 2)) << b.diagnostics(s);
      b.dir.mkdir("gone");
      b.dir.write("gone/dorinfo1.def", mary.door_file());
      WAIT_FOR(caller_shows(s.screen(), 2, mary), passes(2));
    },
    0, true};

// A 2 GB door file of zero bytes (sparse: it takes no disk). Its lines are
// empty names and 0 minutes; reading them takes a few hundred bytes, and a
// pass takes no longer than with any other door file.
const Fault huge_door_file{
    [](E2eBoard& b, Kind) {
      b.set(1, 'b');
      const std::string path = b.dir / "n1/dorinfo1.def";
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(ftruncate(fd, 2LL << 30), 0);
      ::close(fd);
      b.set(2, 'b');
      b.door_file(2, mary.door_file());
    },
    [](E2eBoard& b, PtySession& s, Kind) {
      WAIT_FOR(labels_are(s.screen(), "bb--") && caller_shows(s.screen(), 2, mary) &&
                   minutes_show(s.screen(), 1, "0"),
               passes(2));
      EXPECT_EQ(text_at(s.screen(), field_at(1, first_name), 28), std::string(28, ' '));
      expect_steady_pace(s);
      // Five passes or so have gone by: reading the file even once would
      // have taken all of it.
      const long long read = bytes_read(s.pid());
      EXPECT_GE(read, 0);
      EXPECT_LT(read, (2LL << 30) / 100) << "bytes read";
    },
    0, true};

// 100,000 files in the semaphore directory, every name upper case as a DOS
// board writes them: each pass lists the directory to find the semaphores,
// and still keeps its pace and follows them.
const Fault crowded_directory{
    [](E2eBoard& b, Kind) {
      for (int i = 0; i < 100000; ++i) {
        const std::string name = b.dir / ("sem/CALL" + std::to_string(i) + ".LOG");
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
      }
      b.dir.write("sem/RAREADY.1", "");
      b.dir.write("sem/RABUSY.2", "");
      b.dir.write("sem/RAREADY.3", "");
      b.dir.write("n2/DORINFO1.DEF", mary.door_file());
    },
    [](E2eBoard& b, PtySession& s, Kind) {
      WAIT_FOR(labels_are(s.screen(), "rbr-") && caller_shows(s.screen(), 2, mary), passes(2));
      expect_steady_pace(s);
      b.dir.remove("sem/RAREADY.3");
      b.dir.write("sem/RABUSY.4", "");
      WAIT_FOR(labels_are(s.screen(), "rb-b"), passes(2));
    },
    0, true};

struct FaultCase {
  const char* name;
  const Fault* fault;
  Kind kind = Kind::fifo;  // for the faults that replace a file
};

E2E_PRINTS_NAME(FaultCase)

const FaultCase fault_cases[] = {
    {"semaphores a FIFO", &semaphores, Kind::fifo},
    {"semaphores a directory", &semaphores, Kind::directory},
    {"semaphores a device", &semaphores, Kind::device},
    {"semaphores a dangling symlink", &semaphores, Kind::dangling_symlink},
    {"semaphores a symlink loop", &semaphores, Kind::symlink_loop},
    {"semaphores unreadable", &semaphores, Kind::unreadable},
    {"door files a FIFO", &door_files, Kind::fifo},
    {"door files a directory", &door_files, Kind::directory},
    {"door files a device", &door_files, Kind::device},
    {"door files a dangling symlink", &door_files, Kind::dangling_symlink},
    {"door files a symlink loop", &door_files, Kind::symlink_loop},
    {"door files unreadable", &door_files, Kind::unreadable},
    {"screen file a FIFO", &screen_file, Kind::fifo},
    {"screen file a directory", &screen_file, Kind::directory},
    {"screen file a device", &screen_file, Kind::device},
    {"screen file a dangling symlink", &screen_file, Kind::dangling_symlink},
    {"screen file a symlink loop", &screen_file, Kind::symlink_loop},
    {"screen file unreadable", &screen_file, Kind::unreadable},
    {"sysop.cfg a FIFO", &sysop_cfg, Kind::fifo},
    {"sysop.cfg a directory", &sysop_cfg, Kind::directory},
    {"sysop.cfg a device", &sysop_cfg, Kind::device},
    {"sysop.cfg a dangling symlink", &sysop_cfg, Kind::dangling_symlink},
    {"sysop.cfg a symlink loop", &sysop_cfg, Kind::symlink_loop},
    {"sysop.cfg unreadable", &sysop_cfg, Kind::unreadable},
    {"a door file rewritten by a racing writer", &racing_writer},
    {"a semaphore directory that does not exist", &missing_semaphore_directory},
    {"a node directory that does not exist", &missing_node_directory},
    {"a 2 GB sparse door file", &huge_door_file},
    {"100,000 upper-case names in the semaphore directory", &crowded_directory},
};

// --- Screen files that cost time -------------------------------------------

class HugeScreenFiles : public ::testing::TestWithParam<HostileFile> {};

// 8 MiB screen files that only scroll, only erase, or are random bytes: all
// of the file is drawn (what shows is what its last bytes leave), the first
// pass follows in good time, and the monitor goes on as ever. The time
// allowed is generous; bench/ has the real figure.
TEST_P(HugeScreenFiles, AreDrawnWholeAndTheMonitorStartsInGoodTime) {
  const HostileFile& f = GetParam();
  E2eBoard b;
  const std::string art = f.contents();
  b.dir.write("kelvaret.ans", art);
  for (int n = 1; n <= 4; ++n) b.set(n, 'r');
  PtySession s(b.options());
  // The clock is written at the end of the first pass.
  EXPECT_TRUE(s.wait_until(
      [&] {
        return text_at(s.screen(), clock_colon_at, 1) == ":" && labels_are(s.screen(), "rrrr");
      },
      20s + passes(1)))
      << b.diagnostics(s);
  EXPECT_EQ(background_differences(s.screen(), background_of(art)), "") << b.diagnostics(s);
  // A byte 7 in the file is a beep, and goes to the terminal as one.
  std::string out = s.output();
  std::erase(out, '\a');
  EXPECT_EQ(terminal_output_problem(out, Charset::utf8, OutputScope::session), "");
  s.send("qy");
  EXPECT_EQ(s.wait_exit(passes(1)), 0) << b.diagnostics(s);
}

INSTANTIATE_TEST_SUITE_P(Fault, HugeScreenFiles, ::testing::ValuesIn(hostile_screen_files()),
                         E2E_CASE_NAMES);

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, MonitorCopesAndQuitsCleanly) {
  const FaultCase& c = GetParam();
  E2eBoard b;
  PtyOptions o = b.options();
  if (c.kind == Kind::unreadable) {
    ASSERT_EQ(chmod(b.dir.path().c_str(), 0755), 0);
    const std::string why = cannot_run_unprivileged(b.dir.path());
    if (!why.empty()) GTEST_SKIP() << "unreadable files need an unprivileged user: " << why;
    if (geteuid() == 0) o.before_exec = become_nobody;
  }
  c.fault->arrange(b, c.kind);
  if (::testing::Test::HasFatalFailure()) return;

  const auto started = Clock::now();
  PtySession s(o);
  c.fault->run(b, s, c.kind);
  EXPECT_TRUE(s.running()) << "ended by itself\n" << b.diagnostics(s);

  s.send("qy");
  EXPECT_EQ(s.wait_exit(passes(1)), c.fault->status) << b.diagnostics(s);
  EXPECT_TRUE(same_terminal_modes(s.slave_modes(), s.initial_modes()));
  EXPECT_TRUE(s.screen().cursor_visible());
  EXPECT_EQ(terminal_output_problem(s.output(), Charset::utf8, OutputScope::session), "");
  // Mostly waiting, never spinning; nothing on standard error either (a
  // sanitizer's report, say).
  EXPECT_LT(s.cpu_time(), (Clock::now() - started) / 2 + 200ms);
  EXPECT_EQ(read_file(b.dir / "stderr.txt"), "");
  if (c.fault->monitor) {
    // It was still monitoring at the end, and quit through the question.
    EXPECT_TRUE(s.screen().contains("Are You Sure? Y/N")) << b.diagnostics(s);
  }
}

INSTANTIATE_TEST_SUITE_P(Fault, Faults, ::testing::ValuesIn(fault_cases), E2E_CASE_NAMES);

// --- Standard output that fails ---------------------------------------------

// A second pseudo-terminal for the program's output alone, the test reading
// its master, until it hangs up.
class OutputTerminal {
 public:
  OutputTerminal() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    name_ = ttyname(slave_) ? ttyname(slave_) : "";
  }
  ~OutputTerminal() { hang_up(); }
  OutputTerminal(const OutputTerminal&) = delete;
  OutputTerminal& operator=(const OutputTerminal&) = delete;

  const std::string& name() const { return name_; }
  int master() const { return master_; }
  void hang_up() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

// Reads what arrives on fd until it holds text or the time runs out.
bool read_until(int fd, std::string_view text, std::chrono::milliseconds timeout) {
  std::string seen;
  const auto deadline = Clock::now() + timeout;
  while (seen.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50))) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

enum class Output {
  full_device,       // /dev/full: every write fails
  closed,            // no standard output at all
  size_limit,        // a file, under a file-size limit (ulimit -f) it soon reaches
  hung_up_terminal,  // another terminal, hung up while the monitor runs
  closed_pipe,       // a FIFO whose reader goes away while the monitor runs
};

struct WriteErrorCase {
  const char* name;
  Output output;
  std::vector<std::string> args;
  const char* error;  // as the message names it
};

E2E_PRINTS_NAME(WriteErrorCase)

const WriteErrorCase write_error_cases[] = {
    {"/dev/full from the start", Output::full_device, {"4"}, "No space left on device"},
    {"/dev/full under a refusal message", Output::full_device, {}, "No space left on device"},
    {"standard output closed", Output::closed, {"4"}, "Bad file descriptor"},
    {"a file over the file-size limit", Output::size_limit, {"4"}, "File too large"},
    {"the output terminal hangs up", Output::hung_up_terminal, {"4"}, "Input/output error"},
    {"the output pipe's reader goes away", Output::closed_pipe, {"4"}, "Broken pipe"},
};

// The file-size limit of the size_limit case: less than the first frame.
constexpr rlim_t output_size_limit = 1000;

bool limit_file_size() {
  const rlimit limit{output_size_limit, output_size_limit};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool close_standard_output() { return ::close(STDOUT_FILENO) == 0; }

class WriteErrors : public ::testing::TestWithParam<WriteErrorCase> {};

// Standard output fails while standard input is still the terminal: the
// program ends by itself within a pass, without spinning and without waiting
// for a key, puts the keyboard's modes back, says why in one line on
// standard error and ends with status 1.
TEST_P(WriteErrors, EndTheProgramCleanlyWithinAPass) {
  const WriteErrorCase& c = GetParam();
  E2eBoard b;
  b.set(1, 'r');
  b.set(2, 'b');
  b.door_file(2, john.door_file());
  PtyOptions o = b.options(c.args);
  OutputTerminal terminal;
  int fifo_reader = -1;
  switch (c.output) {
    case Output::full_device:
      o.stdout_path = "/dev/full";
      break;
    case Output::closed:
      o.before_exec = close_standard_output;
      break;
    case Output::size_limit:
      o.stdout_path = b.dir / "screen.txt";
      write_file(o.stdout_path, "");
      o.before_exec = limit_file_size;
      break;
    case Output::hung_up_terminal:
      ASSERT_FALSE(terminal.name().empty()) << "no second pseudo-terminal";
      o.stdout_path = terminal.name();
      break;
    case Output::closed_pipe:
      o.stdout_path = b.dir / "screen.fifo";
      ASSERT_EQ(mkfifo(o.stdout_path.c_str(), 0600), 0);
      // Open before the program opens its end, so neither open waits.
      fifo_reader = ::open(o.stdout_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fifo_reader, 0);
      break;
  }

  const auto started = Clock::now();
  PtySession s(o);
  if (c.output == Output::hung_up_terminal || c.output == Output::closed_pipe) {
    // The monitor is running on its screen; then that screen goes away.
    const int from = c.output == Output::closed_pipe ? fifo_reader : terminal.master();
    EXPECT_TRUE(read_until(from, "IN USE", passes(1)));
    EXPECT_TRUE(s.running());
    terminal.hang_up();
    if (fifo_reader >= 0) ::close(fifo_reader);
  }
  EXPECT_EQ(s.wait_exit(passes(1)), 1) << b.diagnostics(s);
  EXPECT_LT(s.cpu_time(), (Clock::now() - started) / 2 + 200ms);
  EXPECT_TRUE(same_terminal_modes(s.slave_modes(), s.initial_modes()));
  EXPECT_EQ(s.output(), "") << "wrote to its input's terminal";
  EXPECT_EQ(read_file(b.dir / "stderr.txt"),
            std::string("nodewatch: cannot write to the terminal: ") + c.error + "\n");
  if (c.output == Output::size_limit) {
    EXPECT_EQ(fs::file_size(o.stdout_path), output_size_limit) << "all it could write";
  }
}

INSTANTIATE_TEST_SUITE_P(Fault, WriteErrors, ::testing::ValuesIn(write_error_cases),
                         E2E_CASE_NAMES);

// --- A slow disk ------------------------------------------------------------

// Every sync is held up for as long as the test keeps a gate shut, as a
// stalled disk would: while the caller log's sync of a session waits, the
// spinner goes on turning and the panels follow the board; once the disk
// takes the syncs, each session's line is synced before the program ends.
// (bench/ measures the pace with two-second syncs.)
TEST(SlowDisk, TheMonitorGoesOnWhileTheLogWaitsForItsSync) {
  E2eBoard b;
  b.set(1, 'r');
  const std::string log = b.dir / "callers.log", gate = b.dir / "disk-stalled",
                    trace = b.dir / "syncs.txt";
  PtyOptions o = b.options({"--log=" + log, "--status-file=" + (b.dir / "status.json"),
                            "--events=" + (b.dir / "events.jsonl"), "1"});
  o.env.push_back(std::string("LD_PRELOAD=") + SLOW_SYNC_SHIM);
  o.env.push_back("NODEWATCH_SYNC_GATE=" + gate);
  o.env.push_back("NODEWATCH_SYNC_TRACE=" + trace);
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? asan + std::string(":") : "") +
                  "verify_asan_link_order=0");
  PtySession s(o);
  ASSERT_TRUE(wait_for_label(s, 1, " READY! ", passes(1))) << b.diagnostics(s);
  write_file(gate, "");
  // How many syncs the trace tells have `what` ("begun", "done"), of file
  // (any file when empty).
  const auto syncs = [&](std::string_view what, const std::string& file = "") {
    const std::string lines = read_file(trace), want = std::string(what) + " " + file;
    std::size_t n = 0;
    for (std::size_t at = 0; (at = lines.find(want, at)) != std::string::npos; at += want.size())
      ++n;
    return n;
  };

  b.door_file(1, john.door_file());
  b.set(1, 'b');
  WAIT_FOR(caller_shows(s.screen(), 1, john), passes(2));
  b.set(1, 'r');
  // A sync is held (the status file's or this session's line).
  WAIT_FOR(syncs("begun") > syncs("done"), passes(3));
  EXPECT_TRUE(wait_for_spinner_turns(s, 8, passes(6))) << "the spinner stopped while a sync waited";
  b.door_file(1, mary.door_file());
  b.set(1, 'b');
  WAIT_FOR(caller_shows(s.screen(), 1, mary) && label_shows(s.screen(), 1, " IN USE "), passes(3));
  b.set(1, 'r');
  WAIT_FOR(label_shows(s.screen(), 1, " READY! "), passes(3));
  EXPECT_EQ(syncs("done", log), 0u) << "the gate let a sync of the log through";

  // The disk takes the syncs again; the second line waited behind the first.
  fs::remove(gate);
  s.send("q");
  ASSERT_TRUE(s.wait_for_text("Are You Sure? Y/N", passes(1)));
  s.send("y");
  EXPECT_EQ(s.wait_exit(passes(3)), 0) << b.diagnostics(s);
  EXPECT_EQ(syncs("done", log + "\n"), 2u) << read_file(trace);
  const std::string lines = read_file(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
  EXPECT_NE(lines.find("JOHN"), std::string::npos) << lines;
  EXPECT_NE(lines.find("MARY-JANE"), std::string::npos) << lines;
}

// --- Memory under valgrind ----------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool built_with_asan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool built_with_asan = true;
#else
constexpr bool built_with_asan = false;
#endif
#else
constexpr bool built_with_asan = false;
#endif

// The real binary under memcheck for about 20 seconds while the simulator
// churns all four nodes, then q y: no invalid access, no uninitialised value
// used, no memory lost. (tests/valgrind/run-memcheck runs a minute by default.)
TEST(Memcheck, AChurningBoardLeavesNoErrorAndNoLeak) {
  if (built_with_asan) GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
  const std::string command =
      std::string(SOURCE_DIR) + "/tests/valgrind/run-memcheck '" + NODEWATCH_BINARY + "' 20 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string report;
  char buf[4096];
  while (const std::size_t n = fread(buf, 1, sizeof buf, out)) report.append(buf, n);
  const int st = pclose(out);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << report;
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
}

}  // namespace

// A screen file prints as its name (HostileFile is not ours to give one).
[[maybe_unused]] static void PrintTo(const HostileFile& f, std::ostream* os) { *os << f.name; }
