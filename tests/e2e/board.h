#pragma once
// The board on real files for end-to-end tests, "sysop.cfg" naming its
// directories by absolute paths, and the real nodewatch started on a
// pseudo-terminal in it, if asked under a clock the test sets and moves
// (Debian's libfaketime).

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/board_files.h"
#include "tests/support/door_file.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_places.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_output.h"

using namespace std::chrono_literals;

// One pass of the monitor takes about two seconds; deadlines are counted in
// passes, with room for a loaded machine and the sanitizer build.
constexpr std::chrono::milliseconds pass = 2000ms;
constexpr std::chrono::milliseconds passes(int n) { return n * pass + 1500ms; }

// DOS colours as VtermScreen reports them; black and white are the
// layout's. Light grey is the background that white (15) gives.
constexpr int light_grey = white & 7;

constexpr const char* strace_binary = "/usr/bin/strace";

constexpr const char* faketime_library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

class E2eBoard : public BoardFiles {
 public:
  E2eBoard() { write_absolute_config(); }
  // A board of nodes 1 to nodes: their directories, and sysop.cfg naming
  // them.
  explicit E2eBoard(int nodes) {
    make_node_dirs(nodes);
    write_absolute_config(config_lines_for(nodes));
  }

  // Our background screen beside sysop.cfg, as an installed board has it.
  void copy_art() const { dir.write("kelvaret.ans", read_file(ART_FILE)); }

  // Runs the monitor's clock from `when` ("2026-01-01 10:00:10", UTC) on;
  // called again while it runs, moves the clock there. Times a few seconds
  // past the minute keep the minute shown steady however the test is paced.
  void fake_clock(std::string_view when) {
    faked_ = true;
    write_file(clock_file(), "@" + std::string(when) + "\n");
  }
  // A clock that stands still at `when`, in the program's time zone: every
  // time it writes is that one, run after run.
  void freeze_clock(std::string_view when) {
    faked_ = true;
    write_file(clock_file(), std::string(when) + "\n");
  }

  PtyOptions options(std::vector<std::string> args = {"4"}) const {
    PtyOptions o;
    o.program = NODEWATCH_BINARY;
    o.args = std::move(args);
    o.cwd = dir.path();
    o.stderr_path = stderr_path();
    o.env.push_back("TZ=UTC");
    if (faked_) {
      o.env.push_back(std::string("LD_PRELOAD=") + faketime_library);
      o.env.push_back("FAKETIME_TIMESTAMP_FILE=" + clock_file());
      o.env.push_back("FAKETIME_NO_CACHE=1");
      // Pauses stay real: only the time of day is set.
      o.env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
      // The sanitizer build must accept a library loaded before its runtime.
      const char* asan = std::getenv("ASAN_OPTIONS");
      o.env.push_back(std::string("ASAN_OPTIONS=") +
                      (asan && *asan ? asan + std::string(":") : "") + "verify_asan_link_order=0");
    }
    return o;
  }

  // The monitor under strace: args are strace's, NODEWATCH_BINARY among
  // them. The sanitizer build's leak check is left out: it cannot run under
  // ptrace, and fails the program at its end when it tries.
  PtyOptions traced_options(std::vector<std::string> args) const {
    PtyOptions o = options(std::move(args));
    o.program = strace_binary;
    const char* asan = std::getenv("ASAN_OPTIONS");
    o.env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? asan + std::string(":") : "") +
                    "detect_leaks=0");
    return o;
  }

  std::unique_ptr<PtySession> start(std::vector<std::string> args = {"4"}) const {
    return std::make_unique<PtySession>(options(std::move(args)));
  }

  // What a failed check prints: the screen and anything the program wrote
  // to standard error (a sanitizer's report, say).
  std::string diagnostics(const PtySession& s) const {
    return "screen:\n" + s.screen().dump() + "stderr:\n" + read_file(stderr_path());
  }

 private:
  std::string clock_file() const { return dir / "clock"; }
  std::string stderr_path() const { return dir / "stderr.txt"; }
  bool faked_ = false;
};

// What a plain mode (--check, --json, --last) printed, and its status.
struct Printed {
  int status = -1;
  std::string out, err;
  std::string terminal;  // what reached the terminal
};

// Runs nodewatch with args on the board to its end, its standard output to
// a file.
inline Printed run_plain(const E2eBoard& b, std::vector<std::string> args) {
  PtyOptions o = b.options(std::move(args));
  o.stdout_path = b.dir / "stdout.txt";
  write_file(o.stdout_path, "");
  PtySession s(o);
  Printed p;
  p.status = s.wait_exit(10s);
  p.out = read_file(o.stdout_path);
  p.err = read_file(o.stderr_path);
  p.terminal = s.output();
  return p;
}

// Running as an unprivileged user, for files only root could read and a
// terminal only root could open again.
constexpr uid_t nobody = 65534;

inline bool become_nobody() {
  return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0;
}

// Why the program cannot run as another user here, or empty when it can:
// root reads any file whatever its mode, so an unreadable file is only one
// to a user who is not root.
inline std::string cannot_run_unprivileged(const std::string& board_dir) {
  if (geteuid() != 0) return {};  // unprivileged already
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    if (!become_nobody()) _exit(1);
    _exit(access(NODEWATCH_BINARY, X_OK) == 0 && access(board_dir.c_str(), R_OK | X_OK) == 0 ? 0
                                                                                             : 2);
  }
  int st = 0;
  while (waitpid(child, &st, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(st) && WEXITSTATUS(st) == 0) return {};
  if (WIFEXITED(st) && WEXITSTATUS(st) == 2)
    return "user 65534 cannot run " NODEWATCH_BINARY " or read " + board_dir;
  return "this process cannot change to user 65534 (no CAP_SETUID, or no such user here)";
}

// A case's name as a test name: letters and digits, the rest underscores.
// Slow cases run as parameterized tests so that ctest runs them side by side.
inline std::string test_name(std::string_view name) {
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}
#define E2E_CASE_NAMES [](const auto& info) { return test_name(info.param.name); }
// A case prints as its name (ctest lists parameterized tests so); put beside
// the case's type, for argument-dependent lookup to find.
#define E2E_PRINTS_NAME(Type) \
  [[maybe_unused]] void PrintTo(const Type& c, std::ostream* os) { *os << c.name; }

// Cells the monitor draws itself over the background, with all four nodes
// ready: spinner, clock, key hints and labels.
inline bool drawn_by_the_monitor(int x, int y) {
  const auto in = [&](ScreenPos at, int width) {
    return y == at.y && x >= at.x && x < at.x + width;
  };
  if (in(spinner_at, 1) || in(clock_at, clock_width) || in(key_hint_at, key_hint_width) ||
      in(callers_hint_at, static_cast<int>(std::string_view(callers_hint_text).size())))
    return true;
  for (const NodePlaces& p : node_places)
    if (in(p.label, label_width)) return true;
  return false;
}

// The text of len columns from a place on the terminal.
inline std::string text_at(const VtermScreen& s, ScreenPos at, int len) {
  return s.text(at.x, at.y, len);
}

// True when the label shows at node n's place in the layout's colours for
// it: black on light grey, blinking for OFF-HOOK.
inline bool label_shows(const VtermScreen& s, int node, std::string_view label) {
  const ScreenPos p = places_of(node).label;
  if (s.text(p.x, p.y, label_width) != label) return false;
  const StatusLabel& look = label == off_hook_label.text ? off_hook_label
                            : label == ready_label.text  ? ready_label
                                                         : in_use_label;
  for (int i = 0; i < label_width; ++i) {
    const SeenCell c = s.cell(p.x + i, p.y);
    if (c.fg != (look.colour & 15) || c.bg != (look.background & 7) ||
        c.blink != ((look.colour & blinking) != 0))
      return false;
  }
  return true;
}

// Waits until the spinner has turned `turns` more times: the monitor has
// gone on that far (a pass is four turns, with a key check after the fourth).
inline bool wait_for_spinner_turns(PtySession& s, int turns,
                                   std::chrono::milliseconds timeout = passes(2)) {
  const auto glyph = [&] { return s.screen().cell(spinner_at.x, spinner_at.y).ch; };
  s.pump(0ms);  // counted from what the program has sent so far
  char32_t last = glyph();
  int seen = 0;
  return s.wait_until(
      [&] {
        if (glyph() != last) {
          last = glyph();
          ++seen;
        }
        return seen >= turns;
      },
      timeout);
}

inline bool wait_for_label(PtySession& s, int node, std::string_view label,
                           std::chrono::milliseconds timeout = passes(2)) {
  return s.wait_until([&] { return label_shows(s.screen(), node, label); }, timeout);
}
