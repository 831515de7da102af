// nodewatch_probe: measures the real nodewatch binary from outside, on a
// pseudo-terminal of 80x25 over a four-node board in a temporary directory
// with a caller on every node, and prints its figures as markdown table rows.
//
//   nodewatch_probe startup BINARY RUNS     time from exec to the first frame
//   nodewatch_probe run BINARY SECONDS      bytes on the wire, CPU, peak memory
//   nodewatch_probe trace BINARY SECONDS    system calls per pass, under strace
//   nodewatch_probe floor SECONDS           CPU of the sleeps and writes alone
//   nodewatch_probe art BINARY RUNS         the first frame over 8 MiB screen files
//   nodewatch_probe config BINARY RUNS      peak memory over hostile sysop.cfg files
//   nodewatch_probe events BINARY SECONDS   a steady pass with and without events
//                                           and their hook, under strace
//   nodewatch_probe latency BINARY CHANGES  from a semaphore change to the hook's start
//   nodewatch_probe storm BINARY SECONDS    bytes and CPU under storms of SIGWINCH and SIGCONT
//   nodewatch_probe callers BINARY RUNS     start-up with a caller log of 100 MiB and
//                                           with none; peak memory with --log and
//                                           --status-file
//   nodewatch_probe callers-trace BINARY SECONDS
//                                           a steady pass with and without --log and
//                                           --status-file, under strace
//
// Everything the program writes is read as it comes and grouped into
// presents: one write each, half a second apart, so a pause of 100 ms ends
// one. A pass is four presents, one before each of the spinner's sleeps.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_board.h"
#include "bench/figures.h"
#include "bench/strace_log.h"
#include "tests/support/hostile_files.h"
#include "tests/support/vterm_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double present_gap_ms = 100;

struct Burst {
  double start_ms = 0;
  double end_ms = 0;
  std::size_t bytes = 0;
};

// A program on a pseudo-terminal, its output read and grouped into bursts.
class Terminal {
 public:
  Terminal(const std::vector<std::string>& argv, const std::string& cwd) {
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    start_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) {
      std::perror("forkpty");
      std::exit(2);
    }
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);  // UTF-8 glyphs, whatever the machine's locale
      unsetenv("COLORTERM");
      execv(cargs[0], cargs.data());
      _exit(127);
    }
  }

  ~Terminal() {
    if (status_ < 0) {
      kill(pid_, SIGKILL);
      wait_exit(5000);
    }
    if (master_ >= 0) close(master_);
  }

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  double now_ms() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
  }

  // Reads until the time (ms since the start) or until stop() holds.
  void read_until(double until_ms, const std::function<bool()>& stop = {}) {
    for (;;) {
      if (stop && stop()) return;
      const double left = until_ms - now_ms();
      if (left <= 0) return;
      read_some(static_cast<int>(std::min(left, 20.0)) + 1);
    }
  }

  void send(std::string_view keys) {
    if (::write(master_, keys.data(), keys.size()) < 0) std::perror("write");
  }

  // The terminal's size alone (the kernel signals the program when it
  // changes), without the emulator's.
  void set_size(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  void resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
    screen.resize(columns, rows);
  }

  // Waits for the program to end, reading all it writes; false on timeout.
  bool wait_exit(double timeout_ms) {
    const double deadline = now_ms() + timeout_ms;
    while (status_ < 0) {
      int st = 0;
      const pid_t r = wait4(pid_, &st, WNOHANG, &usage);
      if (r == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        break;
      }
      if (now_ms() > deadline) return false;
      read_some(10);
    }
    while (read_some(0)) {
    }
    return true;
  }

  // The time since the last byte came, or a large number before any came.
  double quiet_ms() const { return bursts.empty() ? 1e9 : now_ms() - bursts.back().end_ms; }

  pid_t pid() const { return pid_; }
  int status() const { return status_; }

  std::vector<Burst> bursts;
  std::string output;
  VtermScreen screen;
  rusage usage{};

 private:
  bool read_some(int timeout_ms) {
    if (hung_up_) {
      // Nothing more can come; wait as asked without spinning.
      if (timeout_ms > 0) usleep(static_cast<useconds_t>(timeout_ms) * 1000);
      return false;
    }
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[16384];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
      hung_up_ = true;  // every holder of the terminal's other side has gone
      return false;
    }
    const double t = now_ms();
    if (bursts.empty() || t - bursts.back().end_ms > present_gap_ms) bursts.push_back({t, t, 0});
    bursts.back().end_ms = t;
    bursts.back().bytes += static_cast<std::size_t>(n);
    output.append(buf, static_cast<std::size_t>(n));
    screen.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    return true;
  }

  Clock::time_point start_;
  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  bool hung_up_ = false;
};

// The board every run watches: all four nodes in use.
class Board {
 public:
  Board() {
    board.set_all('b');
    board.callers();
  }
  const std::string& path() const { return board.path(); }

 private:
  BenchBoard board;
};

// Nanoseconds the process has run on a CPU, or -1.
double cpu_ns(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  if (!(in >> ns)) return -1;
  return ns;
}

double seconds_of(const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Quits the way a sysop does: q, then y at the prompt.
bool quit(Terminal& t) {
  t.send("q");
  t.read_until(t.now_ms() + 5000, [&] { return t.screen.contains("Are You Sure"); });
  t.send("y");
  return t.wait_exit(5000) && t.status() == 0;
}

int startup(const std::string& binary, int runs) {
  Board board;
  std::vector<double> times;
  std::size_t first_frame = 0;
  bool complete = true;
  for (int i = 0; i < runs; ++i) {
    Terminal t({binary, "4"}, board.path());
    // The first frame is the first present: everything up to the first pause.
    t.read_until(t.now_ms() + 5000, [&] { return !t.bursts.empty() && t.quiet_ms() > 150; });
    if (t.bursts.empty()) {
      std::fprintf(stderr, "nodewatch_probe: no frame from %s\n", binary.c_str());
      return 1;
    }
    times.push_back(t.bursts[0].end_ms);
    first_frame = t.bursts[0].bytes;
    complete = complete && t.screen.contains(" IN USE ") && t.screen.contains("Press 'q'");
    kill(t.pid(), SIGTERM);  // it puts the terminal back and goes
    t.wait_exit(5000);
  }
  add_figure("Start-up: exec to the first complete frame, real binary (median of " +
                 std::to_string(runs) + ")",
             fixed(median(times), 1) + " ms (min " +
                 fixed(*std::min_element(times.begin(), times.end()), 1) + ", max " +
                 fixed(*std::max_element(times.begin(), times.end()), 1) + ")" +
                 (complete ? "" : " INCOMPLETE FRAME"),
             "< 20 ms");
  add_figure("First frame on the wire, real binary, bytes", with_commas(first_frame));
  return 0;
}

// Passes 1 and 2 draw the screen and the panels; the steady state follows.
constexpr std::size_t steady_from = 8;

// Reads for the given time and on to just after a present (so that what
// comes next is not taken for part of one). Returns the CPU time the program
// used per pass from pass 3 on, by its schedstat, in ms, or -1.
double read_steady(Terminal& t, double seconds) {
  double cpu_start = -1, cpu_start_at = 0;
  t.read_until(seconds * 1000, [&] {
    if (cpu_start < 0 && t.bursts.size() > steady_from) {
      cpu_start = cpu_ns(t.pid());
      cpu_start_at = static_cast<double>(t.bursts.size() - 1);
    }
    return false;
  });
  t.read_until(t.now_ms() + 1000,
               [&] { return t.quiet_ms() > 1.5 * present_gap_ms && t.quiet_ms() < 300; });
  const double cpu_end = cpu_ns(t.pid());
  if (cpu_start < 0 || cpu_end < 0) return -1;
  // The work of each present after the one that was under way at the start.
  const double passes = (static_cast<double>(t.bursts.size()) - 1 - cpu_start_at) / 4;
  return (cpu_end - cpu_start) / 1e6 / passes;
}

int run(const std::string& binary, double seconds) {
  Board board;
  Terminal t({binary, "4"}, board.path());
  const double per_pass_ms = read_steady(t, seconds);
  const std::vector<Burst> presents = t.bursts;

  t.resize(100, 30);
  t.read_until(t.now_ms() + 1000,
               [&] { return t.bursts.size() > presents.size() && t.quiet_ms() > 50; });
  const std::size_t resize_bytes =
      t.bursts.size() > presents.size() ? t.bursts[presents.size()].bytes : 0;
  const bool quit_ok = quit(t);

  const std::size_t passes = presents.size() / 4;
  std::vector<double> pass_bytes;
  for (std::size_t p = steady_from / 4; p < passes; ++p) {
    std::size_t b = 0;
    for (std::size_t i = 4 * p; i < 4 * p + 4; ++i) b += presents[i].bytes;
    pass_bytes.push_back(static_cast<double>(b));
  }
  const double cpu_s = seconds_of(t.usage.ru_utime) + seconds_of(t.usage.ru_stime);
  const std::string over =
      "over " + fixed(seconds, 0) + " s, " + std::to_string(passes) + " passes";
  if (!pass_bytes.empty()) {
    const double mean = std::accumulate(pass_bytes.begin(), pass_bytes.end(), 0.0) /
                        static_cast<double>(pass_bytes.size());
    add_figure("Bytes on the wire per pass, real binary, " + over,
               "median " + fixed(median(pass_bytes), 0) + ", mean " + fixed(mean, 1) + ", max " +
                   fixed(*std::max_element(pass_bytes.begin(), pass_bytes.end()), 0));
  }
  add_figure("Full repaint after a resize to 100x30, real binary, bytes",
             with_commas(resize_bytes));
  add_figure("CPU per pass, real binary, its rusage " + over + " (start-up and quit included)",
             passes ? fixed(cpu_s * 1e3 / static_cast<double>(passes), 3) + " ms" : "no passes",
             "< 0.5 ms");
  if (per_pass_ms >= 0)
    add_figure(
        "CPU per steady pass, real binary (schedstat, passes 3 on)",
        fixed(per_pass_ms, 3) + " ms (" + fixed(per_pass_ms * 1800 / 1000, 2) + " CPU-s an hour)",
        "< 0.5 ms");
  add_figure("Peak memory (maximum resident set), real binary",
             fixed(static_cast<double>(t.usage.ru_maxrss) / 1024, 2) + " MiB" +
                 (quit_ok ? "" : " (quit failed)"),
             "< 4 MiB");
  return 0;
}

// What a pass costs on this machine without its work: a stand-in that only
// writes a glyph and sleeps half a second four times and checks the keyboard
// twice, as a pass does. It ends at the first key.
int standin() {
  for (;;) {
    for (int step = 0; step < 4; ++step) {
      if (::write(STDOUT_FILENO, "\r   |", 5) < 0) return 1;
      timespec half{0, 500'000'000};
      nanosleep(&half, nullptr);
    }
    for (int check = 0; check < 2; ++check) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      if (poll(&p, 1, 0) != 0) return 0;
    }
  }
}

int standin_run(const std::string& self, double seconds) {
  TempDir dir;
  Terminal t({self, "--standin"}, dir.path());
  const double per_pass_ms = read_steady(t, seconds);
  t.send("q");
  t.wait_exit(5000);
  if (per_pass_ms >= 0)
    add_figure("CPU per pass of a stand-in that only sleeps, writes and checks keys as a pass does",
               fixed(per_pass_ms, 3) + " ms");
  return 0;
}

int trace(const std::string& binary, double seconds) {
  const std::string strace = find_strace();
  if (strace.empty()) {
    add_figure("System calls per steady pass, real binary", "not counted: strace is not installed");
    return 0;
  }
  Board board;
  TempDir out;
  const std::string file = out / "trace";
  {
    Terminal t({strace, "-f", "-qq", "-o", file, binary, "4"}, board.path());
    t.read_until(seconds * 1000);
    quit(t);
  }
  // A pass begins with the status scan's first test, of node 1's ready file.
  std::vector<Calls> passes(1);
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string call = strace_call(line);
    if (call.empty()) continue;
    if (call.find("\"sem/raready.1\"") != std::string::npos && call.rfind("newfstatat", 0) == 0)
      passes.emplace_back();
    passes.back().add(call);
  }
  // passes[0] is the start-up; the last pass is cut short by the quit.
  if (passes.size() < 5) {
    add_figure("System calls per steady pass, real binary", "not counted: too few passes traced");
    return 0;
  }
  std::vector<Calls> steady(passes.begin() + 3, passes.end() - 1);
  std::sort(steady.begin(), steady.end(),
            [](const Calls& a, const Calls& b) { return a.total < b.total; });
  add_figure("System calls per steady pass, real binary (strace, median of " +
                 std::to_string(steady.size()) + " passes; min " +
                 std::to_string(steady.front().total) + ", max " +
                 std::to_string(steady.back().total) + ")",
             steady[steady.size() / 2].text(),
             "8 presence tests, 4 door-file reads, 1 write a present, the sleeps, the key checks");
  add_figure("System calls from exec to the first pass, real binary", passes[0].text());
  return 0;
}

// The first frame over a screen file that only scrolls, only erases, or is
// random: from exec to the end of the first present, the median of runs.
int art(const std::string& binary, int runs) {
  for (const HostileFile& f : hostile_screen_files()) {
    Board board;
    write_file(board.path() + "/kelvaret.ans", f.contents());
    std::vector<double> times;
    double cpu_ms = 0;
    for (int i = 0; i < runs; ++i) {
      Terminal t({binary, "4"}, board.path());
      t.read_until(t.now_ms() + 120000, [&] { return !t.bursts.empty() && t.quiet_ms() > 150; });
      if (t.bursts.empty()) {
        add_figure(std::string("First frame over ") + f.name, "no frame in 120 s");
        break;
      }
      times.push_back(t.bursts[0].end_ms);
      kill(t.pid(), SIGTERM);
      t.wait_exit(5000);
      cpu_ms += (seconds_of(t.usage.ru_utime) + seconds_of(t.usage.ru_stime)) * 1e3;
    }
    if (times.empty()) continue;
    add_figure(std::string("First frame over ") + f.name + ", real binary (median of " +
                   std::to_string(times.size()) + ")",
               fixed(median(times), 0) + " ms (CPU " +
                   fixed(cpu_ms / static_cast<double>(times.size()), 0) + " ms a run)",
               "< 500 ms");
  }
  return 0;
}

// Peak memory with sysop.cfg files made to take memory: the most of a run to
// its first frame, over runs.
int config(const std::string& binary, int runs) {
  for (const HostileFile& f : hostile_config_files()) {
    Board board;
    write_file(board.path() + "/sysop.cfg", f.contents());
    long peak_kib = 0;
    for (int i = 0; i < runs; ++i) {
      Terminal t({binary, "4"}, board.path());
      t.read_until(t.now_ms() + 10000, [&] { return !t.bursts.empty() && t.quiet_ms() > 150; });
      kill(t.pid(), SIGTERM);
      t.wait_exit(5000);
      peak_kib = std::max(peak_kib, t.usage.ru_maxrss);
    }
    add_figure(std::string("Peak memory with ") + f.name + ", real binary",
               fixed(static_cast<double>(peak_kib) / 1024, 2) + " MiB", "< 4 MiB");
  }
  return 0;
}

// One traced pass: its system calls, and the bytes its writes took.
struct TracedPass {
  Calls calls;
  long written = 0;
  bool spawned = false;  // it started a process (the hook)
};

// The passes of binary run with args for seconds under strace (the program
// alone, not what it starts), split at each status scan's first test.
std::vector<TracedPass> traced_passes(const std::string& strace, const std::string& binary,
                                      std::vector<std::string> args, double seconds,
                                      const std::string& cwd) {
  TempDir out;
  const std::string file = out / "trace";
  {
    std::vector<std::string> argv = {strace, "-qq", "-o", file, binary};
    argv.insert(argv.end(), args.begin(), args.end());
    Terminal t(argv, cwd);
    t.read_until(seconds * 1000);
    quit(t);
  }
  std::vector<TracedPass> passes(1);
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string call = strace_call(line);
    if (call.empty()) continue;
    if (call.find("\"sem/raready.1\"") != std::string::npos && call.rfind("newfstatat", 0) == 0)
      passes.emplace_back();
    TracedPass& pass = passes.back();
    pass.calls.add(call);
    if (call.rfind("clone", 0) == 0 || call.rfind("vfork", 0) == 0) pass.spawned = true;
    // strace pads the result: "write(3, "\10-", 2)      = 2".
    const std::size_t result = call.rfind("= ");
    if (call.rfind("write(", 0) == 0 && result != std::string::npos)
      pass.written += std::atol(call.c_str() + result + 2);
  }
  return passes;
}

// The steady passes: from the third on, and after the last that started a
// process, without the last (cut short by the quit).
std::vector<TracedPass> steady_passes(const std::vector<TracedPass>& passes) {
  std::size_t from = 3;
  // The last pass, which the quit and its stop event's command cut short,
  // is never counted.
  for (std::size_t i = 0; i + 1 < passes.size(); ++i)
    if (passes[i].spawned) from = std::max(from, i + 1);
  if (passes.size() < from + 2) return {};
  return {passes.begin() + static_cast<std::ptrdiff_t>(from), passes.end() - 1};
}

// The calls by name, in a fixed order, for comparing two passes.
std::vector<std::pair<std::string, int>> sorted_calls(const Calls& c) {
  auto v = c.by_name;
  std::sort(v.begin(), v.end());
  return v;
}

// The pass of median system calls.
TracedPass median_of(std::vector<TracedPass> v) {
  std::sort(v.begin(), v.end(),
            [](const TracedPass& a, const TracedPass& b) { return a.calls.total < b.calls.total; });
  return v[v.size() / 2];
}

// Every steady pass of one run against every one of the other: the same
// calls by name and count in all of them.
bool same_calls_in_every_pass(const std::vector<TracedPass>& plain,
                              const std::vector<TracedPass>& with) {
  for (const TracedPass& x : plain)
    for (const TracedPass& y : with)
      if (sorted_calls(x.calls) != sorted_calls(y.calls)) return false;
  return true;
}

// A steady pass with --events and --on-event set, and the same pass without:
// with nothing changing, neither may write or start anything more.
int events(const std::string& binary, double seconds) {
  const std::string strace = find_strace();
  if (strace.empty()) {
    add_figure("System calls per steady pass with --events and --on-event",
               "not counted: strace is not installed");
    return 0;
  }
  Board board;
  TempDir out;
  const std::vector<TracedPass> plain =
      steady_passes(traced_passes(strace, binary, {"4"}, seconds, board.path()));
  const std::vector<TracedPass> with = steady_passes(traced_passes(
      strace, binary, {"--events=" + (out / "events.jsonl"), "--on-event=cat > /dev/null", "4"},
      seconds, board.path()));
  if (plain.empty() || with.empty()) {
    add_figure("System calls per steady pass with --events and --on-event",
               "not counted: too few steady passes traced");
    return 0;
  }
  const TracedPass a = median_of(plain), b = median_of(with);
  const bool same = same_calls_in_every_pass(plain, with);
  add_figure("System calls per steady pass without / with --events and --on-event (strace, " +
                 std::to_string(plain.size()) + " and " + std::to_string(with.size()) + " passes)",
             a.calls.text() + " / " + b.calls.text() +
                 (same ? "; the same in every steady pass" : "; NOT THE SAME IN EVERY PASS"),
             "the same");
  add_figure("Bytes written per steady pass without / with --events and --on-event (median)",
             std::to_string(a.written) + " / " + std::to_string(b.written), "the same");
  return 0;
}

double realtime_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// From a semaphore change to the start of the hook it sets off: node 1
// turns in use and back, at random moments of the pass, changes times.
int latency(const std::string& binary, int changes) {
  BenchBoard board;
  board.callers();
  board.set(1, 'r');
  const std::string starts = board.path() + "/starts";
  write_file(starts, "");
  Terminal t({binary, "--events=" + board.path() + "/events.jsonl",
              "--on-event=[ \"$NODEWATCH_EVENT\" = state ] && date +%s.%N >> starts", "1"},
             board.path());
  t.read_until(t.now_ms() + 3000);
  std::mt19937 random(18);
  std::uniform_int_distribution<int> pause_ms(0, 2000);
  std::vector<double> seconds;
  const auto lines = [&] {
    const std::string text = read_file(starts);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  for (int i = 0; i < changes; ++i) {
    t.read_until(t.now_ms() + pause_ms(random));
    const double changed = realtime_seconds();
    board.set(1, i % 2 == 0 ? 'b' : 'r');
    t.read_until(t.now_ms() + 10000, [&] { return lines() > seconds.size(); });
    if (lines() <= seconds.size()) break;
    const std::string text = read_file(starts);
    std::size_t at = 0;
    for (std::size_t n = 0; n < seconds.size(); ++n) at = text.find('\n', at) + 1;
    seconds.push_back(std::atof(text.c_str() + at) - changed);
  }
  quit(t);
  if (seconds.empty()) {
    add_figure("From a semaphore change to the hook's start", "not measured: the hook never ran");
    return 0;
  }
  add_figure("From a semaphore change to the hook's start, real binary (median; worst of " +
                 std::to_string(seconds.size()) + ")",
             fixed(median(seconds), 2) + " s; " +
                 fixed(*std::max_element(seconds.begin(), seconds.end()), 2) + " s",
             "one pass at most (about 2.5 s)");
  return 0;
}

// Storms of signals that ask for a repaint, each for the given time at
// about 5,000 signals a second, as a resizing window manager gone wrong or a
// script could send them: SIGWINCH with the size unchanged, SIGCONT, and a
// size that changes with every signal. Each gives the bytes on the wire
// over the storm, against as long a quiet stretch, and the program's CPU.
int storm(const std::string& binary, double seconds) {
  enum class Kind { same_size, resume, new_size };
  struct Storm {
    Kind kind;
    const char* name;
  };
  const Storm storms[] = {
      {Kind::same_size, "SIGWINCH, the size unchanged"},
      {Kind::resume, "SIGCONT"},
      {Kind::new_size, "a size that changes with every signal (80 and 81 columns)"},
  };
  for (const Storm& st : storms) {
    Board board;
    Terminal t({binary, "4"}, board.path());
    // Into the steady passes, then as long a quiet stretch as the storm.
    t.read_until(t.now_ms() + 10000, [&] { return t.bursts.size() > steady_from; });
    const std::size_t quiet_from = t.output.size();
    t.read_until(t.now_ms() + seconds * 1000);
    const std::size_t quiet_bytes = t.output.size() - quiet_from;

    const std::size_t from = t.output.size();
    const double cpu_from = cpu_ns(t.pid());
    const double start = t.now_ms();
    long sent = 0;
    while (t.now_ms() - start < seconds * 1000) {
      for (int k = 0; k < 5; ++k, ++sent) {
        if (st.kind == Kind::same_size) kill(t.pid(), SIGWINCH);
        if (st.kind == Kind::resume) kill(t.pid(), SIGCONT);
        if (st.kind == Kind::new_size) t.set_size(80 + sent % 2, 25);
      }
      t.read_until(t.now_ms() + 1);
    }
    const double lasted_ms = t.now_ms() - start;
    // What the last signals asked for, up to the next present.
    t.read_until(t.now_ms() + 600);
    const double cpu_to = cpu_ns(t.pid());
    const std::size_t bytes = t.output.size() - from;
    t.set_size(80, 25);
    const bool quit_ok = quit(t);
    const double rate = static_cast<double>(sent) * 1000 / lasted_ms;
    const double cpu_share =
        cpu_from < 0 || cpu_to < 0 ? -1 : (cpu_to - cpu_from) / 1e6 / lasted_ms;
    add_figure(std::string("Storm of ") + st.name + ", " + fixed(seconds, 0) + " s at " +
                   with_commas(static_cast<std::size_t>(rate)) + " a second, real binary",
               with_commas(bytes) + " bytes (quiet: " + with_commas(quiet_bytes) + "), " +
                   (cpu_share < 0 ? "CPU not read" : fixed(cpu_share * 100, 1) + "% of a CPU") +
                   (quit_ok ? "" : " (quit failed)"),
               "a few repaints a second at most");
  }
  return 0;
}

// A caller log of at least bytes: logoff lines as the program writes them,
// a call a minute, the last of them ending days_ago days before now.
void write_caller_log(const std::string& path, std::size_t bytes, int days_ago) {
  const auto line_of = [](std::time_t until) {
    const auto rfc3339 = [](std::time_t t) {
      std::tm tm{};
      gmtime_r(&t, &tm);
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
      return std::string(text);
    };
    const std::string u = rfc3339(until);
    return R"({"time":")" + u +
           R"(","event":"logoff","node":2,"caller":{"first_name":"JOHN","last_name":"SMITH",)"
           R"("location":"PERTH, WA","security_level":100,"minutes_left":45},"since":")" +
           rfc3339(until - 50) + R"(","until":")" + u +
           R"(","seconds":50,"seen_start":true,"reason":"ready"})"
           "\n";
  };
  const std::time_t last = std::time(nullptr) - days_ago * 86400;
  const std::size_t lines = bytes / line_of(last).size() + 1;
  std::ofstream out(path, std::ios::binary);
  std::string block;
  for (std::size_t i = 0; i < lines; ++i) {
    block += line_of(last - static_cast<std::time_t>(lines - 1 - i) * 60);
    if (block.size() > (std::size_t{1} << 20) || i + 1 == lines) {
      out << block;
      block.clear();
    }
  }
}

// Exec to the end of the first present, and the peak memory to there.
struct FirstFrame {
  double ms = 0;
  long peak_kib = 0;
  bool complete = false;
};
FirstFrame first_frame(const std::string& binary, const std::vector<std::string>& args,
                       const std::string& cwd) {
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), args.begin(), args.end());
  Terminal t(argv, cwd);
  t.read_until(t.now_ms() + 5000, [&] { return !t.bursts.empty() && t.quiet_ms() > 150; });
  FirstFrame f;
  if (!t.bursts.empty()) f.ms = t.bursts[0].end_ms;
  f.complete = t.screen.contains(" IN USE ") && t.screen.contains("Press 'q'");
  kill(t.pid(), SIGTERM);
  t.wait_exit(5000);
  f.peak_kib = t.usage.ru_maxrss;
  return f;
}

// Start-up with a caller log of 100 MiB against start-up with none, runs of
// each in turn: a log of calls a week old, as most of a long log is, and one
// whose last MiB is all calls of the last two days, the most there is to read
// back; then with the old log and a status file, and the peak memory so.
int callers(const std::string& binary, int runs) {
  Board board;
  TempDir out;
  const std::string old_log = out / "old.log", recent_log = out / "recent.log";
  write_caller_log(old_log, std::size_t{100} << 20, 7);
  write_caller_log(recent_log, std::size_t{100} << 20, 0);
  // The logs' 200 MiB onto the disk first: a run's first fdatasync would
  // otherwise write them all, and the next start-ups would wait on the disk.
  ::sync();
  const std::vector<std::vector<std::string>> args = {
      {"4"},
      {"--log=" + old_log, "4"},
      {"--log=" + recent_log, "4"},
      {"--log=" + old_log, "--status-file=" + (out / "status.json"), "4"},
  };
  std::vector<std::vector<double>> ms(args.size());
  long peak_kib = 0;
  bool complete = true;
  for (int i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < args.size(); ++k) {
      const FirstFrame f = first_frame(binary, args[k], board.path());
      ms[k].push_back(f.ms);
      if (k == 3) peak_kib = std::max(peak_kib, f.peak_kib);
      complete = complete && f.complete;
    }
  }
  const double none = median(ms[0]);
  const auto against = [&](std::size_t k) {
    const double d = median(ms[k]) - none;
    return fixed(median(ms[k]), 1) + " ms (" + (d >= 0 ? "+" : "") + fixed(d, 1) + " ms)" +
           (complete ? "" : " INCOMPLETE FRAME");
  };
  add_figure("Start-up, exec to the first frame, with no caller log (median of " +
                 std::to_string(runs) + ")",
             fixed(none, 1) + " ms");
  add_figure("… with a caller log of 100 MiB of calls a week old", against(1), "within 10 ms");
  add_figure("… with one whose last MiB is all calls of the last two days (some 2,900 read back)",
             against(2));
  add_figure("… with the week-old log and --status-file", against(3));
  add_figure("Peak memory with --log (100 MiB) and --status-file, real binary",
             fixed(static_cast<double>(peak_kib) / 1024, 2) + " MiB", "< 4 MiB");
  return 0;
}

// A steady pass with --log and --status-file set, and the same pass without.
// A pass in which the status file is written (its heartbeat, once a minute,
// or the minutes left going down) is left out: it is not a steady one.
int callers_trace(const std::string& binary, double seconds) {
  const std::string strace = find_strace();
  const std::string what = "System calls per steady pass without / with --log and --status-file";
  if (strace.empty()) {
    add_figure(what, "not counted: strace is not installed");
    return 0;
  }
  Board board;
  TempDir out;
  const std::vector<TracedPass> plain =
      steady_passes(traced_passes(strace, binary, {"4"}, seconds, board.path()));
  std::vector<TracedPass> with_all = steady_passes(traced_passes(
      strace, binary,
      {"--log=" + (out / "callers.log"), "--status-file=" + (out / "status.json"), "4"}, seconds,
      board.path()));
  std::vector<TracedPass> with;
  std::size_t writing = 0;
  for (const TracedPass& p : with_all) {
    const bool renames = std::any_of(p.calls.by_name.begin(), p.calls.by_name.end(),
                                     [](const auto& c) { return c.first.rfind("rename", 0) == 0; });
    if (renames)
      ++writing;
    else
      with.push_back(p);
  }
  if (plain.empty() || with.empty()) {
    add_figure(what, "not counted: too few steady passes traced");
    return 0;
  }
  const TracedPass a = median_of(plain), b = median_of(with);
  const bool same = same_calls_in_every_pass(plain, with);
  add_figure(what + " (strace, " + std::to_string(plain.size()) + " and " +
                 std::to_string(with.size()) + " passes; " + std::to_string(writing) +
                 " more wrote the status file)",
             a.calls.text() + " / " + b.calls.text() +
                 (same ? "; the same in every steady pass" : "; NOT THE SAME IN EVERY PASS"),
             "the same");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--standin") == 0) return standin();
  char self[PATH_MAX];
  if (argc == 3 && std::strcmp(argv[1], "floor") == 0 && realpath("/proc/self/exe", self)) {
    const int status = standin_run(self, std::atof(argv[2]));
    std::printf("%s", figure_rows(false).c_str());
    return status;
  }
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: %s startup|run|trace|art|config|events|latency|storm|callers|"
                 "callers-trace BINARY RUNS|SECONDS\n"
                 "       %s floor SECONDS\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  char resolved[PATH_MAX];
  if (!realpath(argv[2], resolved)) {
    std::perror(argv[2]);
    return 2;
  }
  const std::string binary = resolved;
  const double n = std::atof(argv[3]);
  int status = 2;
  if (mode == "startup") status = startup(binary, std::max(1, static_cast<int>(n)));
  if (mode == "run") status = run(binary, n);
  if (mode == "trace") status = trace(binary, n);
  if (mode == "art") status = art(binary, std::max(1, static_cast<int>(n)));
  if (mode == "config") status = config(binary, std::max(1, static_cast<int>(n)));
  if (mode == "events") status = events(binary, n);
  if (mode == "latency") status = latency(binary, std::max(1, static_cast<int>(n)));
  if (mode == "storm") status = storm(binary, n);
  if (mode == "callers") status = callers(binary, std::max(1, static_cast<int>(n)));
  if (mode == "callers-trace") status = callers_trace(binary, n);
  std::printf("%s", figure_rows(false).c_str());
  return status;
}
