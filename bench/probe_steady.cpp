// Probes of the steady passes: bytes on the wire, CPU and memory over a long
// run, the system calls of a pass, what sleeping and writing alone cost, and
// storms of the signals that ask for a repaint.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "bench/probe_kit.h"
#include "bench/probes.h"

namespace probe {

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
    Terminal t({strace, "-f", "-qq", "-y", "-o", file, binary, "4"}, board.path());
    t.read_until(seconds * 1000);
    quit(t);
  }
  std::vector<Calls> passes(1);
  const bool watched = watched_trace(file);
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string call = strace_call(line);
    if (call.empty()) continue;
    if (pass_begins(call, watched)) passes.emplace_back();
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

}  // namespace probe
