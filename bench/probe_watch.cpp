// Probes of the watch, side by side in one run: at 4, 32 and 250 nodes,
// told of changes (inotify) and with --poll, the CPU and the system calls of
// a steady pass against the stand-in that only sleeps and writes, the peak
// memory, and the time from a change to its event's line.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "bench/probe_kit.h"
#include "bench/probes.h"
#include "tests/support/door_file.h"

namespace probe {

namespace {

// A board of nodes nodes, every one in use with a caller.
class ManyNodes : public NodesBoard {
 public:
  explicit ManyNodes(int nodes)
      : NodesBoard(nodes, [](int k) {
          return door("CALLER", "NUMBER" + std::to_string(k), "SOMEWHERE", "100", "60");
        }) {}
};

struct Setup {
  int nodes;
  bool poll;
  std::string name() const {
    return std::to_string(nodes) + " nodes, " + (poll ? "--poll" : "inotify");
  }
  std::vector<std::string> args(const std::string& binary) const {
    std::vector<std::string> a = {binary};
    if (poll) a.push_back("--poll");
    a.push_back(std::to_string(nodes));
    return a;
  }
};

const Setup setups[] = {{4, false}, {32, false}, {250, false}, {4, true}, {32, true}, {250, true}};

// Runs each terminal's reading in a thread of its own, all at once. The
// programs are started beforehand, from this thread: no fork happens while
// another thread runs.
template <typename Read>
void side_by_side(std::size_t count, Read read) {
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < count; ++i) threads.emplace_back([&read, i] { read(i); });
  for (std::thread& t : threads) t.join();
}

}  // namespace

int watch(const std::string& binary, double seconds) {
  constexpr std::size_t n = std::size(setups);
  std::vector<std::unique_ptr<ManyNodes>> boards;
  std::vector<std::unique_ptr<Terminal>> runs;
  for (const Setup& s : setups) {
    boards.push_back(std::make_unique<ManyNodes>(s.nodes));
    runs.push_back(std::make_unique<Terminal>(s.args(binary), boards.back()->path()));
  }
  // The stand-in that only sleeps, writes and checks keys, beside them.
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 1;
  self[len] = '\0';
  TempDir standin_dir;
  runs.push_back(
      std::make_unique<Terminal>(std::vector<std::string>{self, "--standin"}, standin_dir.path()));
  std::vector<double> cpu_ms(n + 1, -1);
  side_by_side(n + 1, [&](std::size_t i) { cpu_ms[i] = read_steady(*runs[i], seconds); });
  std::vector<long> peak_kib(n + 1, 0);
  runs[n]->send("q");
  runs[n]->wait_exit(5000);
  for (std::size_t i = 0; i < n; ++i) {
    quit(*runs[i]);
    peak_kib[i] = runs[i]->usage.ru_maxrss;
  }
  runs.clear();

  // Then each under strace, again side by side.
  const std::string strace = find_strace();
  std::vector<std::string> calls(n, "not counted: strace is not installed");
  if (!strace.empty()) {
    TempDir out;
    for (std::size_t i = 0; i < n; ++i) {
      std::vector<std::string> argv = {strace, "-qq", "-y", "-o", out / std::to_string(i)};
      for (const std::string& a : setups[i].args(binary)) argv.push_back(a);
      runs.push_back(std::make_unique<Terminal>(argv, boards[i]->path()));
    }
    side_by_side(n, [&](std::size_t i) { runs[i]->read_until(seconds * 1000); });
    for (auto& t : runs) quit(*t);
    runs.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const std::vector<TracedPass> steady =
          steady_passes(passes_of_trace(out / std::to_string(i)));
      calls[i] = steady.empty() ? "not counted: too few steady passes"
                                : median_of(steady).calls.text() + ", median of " +
                                      std::to_string(steady.size());
    }
  }

  const double floor = cpu_ms[n];
  add_figure(
      "Steady pass, the stand-in that only sleeps, writes and checks keys (the floor), "
      "side by side with those below",
      floor < 0 ? "not measured" : fixed(floor, 3) + " ms CPU");
  for (std::size_t i = 0; i < n; ++i) {
    const Setup& s = setups[i];
    std::string cpu = cpu_ms[i] < 0 ? "CPU not measured" : fixed(cpu_ms[i], 3) + " ms CPU";
    if (cpu_ms[i] >= 0 && floor > 0) cpu += " (" + ratio_text(cpu_ms[i] / floor) + " the floor)";
    add_figure("Steady pass, " + s.name() + ": CPU; system calls (strace)", cpu + "; " + calls[i],
               s.poll ? (s.nodes == 250 ? "under 5 ms CPU" : "")
                      : "as at 4 nodes: at most 1.25x the floor, at most 20 calls");
  }
  for (std::size_t i = 0; i < n; ++i)
    if (setups[i].nodes == 250)
      add_figure("Peak memory (maximum resident set), " + setups[i].name(),
                 fixed(static_cast<double>(peak_kib[i]) / 1024, 2) + " MiB", "under 6 MiB");
  return 0;
}

int watch_latency(const std::string& binary, int changes) {
  constexpr std::size_t n = std::size(setups);
  std::vector<std::unique_ptr<ManyNodes>> boards;
  std::vector<std::unique_ptr<Terminal>> runs;
  std::vector<std::string> events;
  for (const Setup& s : setups) {
    boards.push_back(std::make_unique<ManyNodes>(s.nodes));
    boards.back()->set(s.nodes, 'r');
    events.push_back(boards.back()->path() + "/events.jsonl");
    std::vector<std::string> args = s.args(binary);
    args.insert(args.end() - 1, "--events=" + events.back());
    runs.push_back(std::make_unique<Terminal>(args, boards.back()->path()));
  }
  std::vector<std::vector<double>> ms(n);
  side_by_side(n, [&](std::size_t i) {
    Terminal& t = *runs[i];
    const ManyNodes& board = *boards[i];
    const auto lines = [&] {
      struct stat st {};
      if (::stat(events[i].c_str(), &st) != 0 || st.st_size == 0) return std::size_t{0};
      const std::string text = read_file(events[i]);
      return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    t.read_until(t.now_ms() + 10000, [&] { return lines() >= 1; });  // the start
    t.read_until(t.now_ms() + 3000);
    // The last node turns in use and back, at random moments of the pass;
    // each change is timed to the first line of its events.
    std::mt19937 random(24 + static_cast<unsigned>(i));
    std::uniform_int_distribution<int> pause_ms(0, 2000);
    for (int c = 0; c < changes; ++c) {
      t.read_until(t.now_ms() + pause_ms(random));
      const std::size_t before = lines();
      const double changed = t.now_ms();
      board.set(board.nodes(), c % 2 == 0 ? 'b' : 'r');
      double seen = -1;
      while (t.now_ms() - changed < 10000) {
        if (lines() > before) {
          seen = t.now_ms();
          break;
        }
        t.read_until(t.now_ms() + 1);
      }
      if (seen < 0) break;
      ms[i].push_back(seen - changed);
      // Its second line (the logon, or the state after the logoff) too.
      t.read_until(t.now_ms() + 1000, [&] { return lines() >= before + 2; });
    }
  });
  for (auto& t : runs) quit(*t);
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<double>& v = ms[i];
    add_figure("From a semaphore change to its event's line, " + setups[i].name() +
                   " (median; worst of " + std::to_string(v.size()) + ")",
               v.empty() ? "not measured"
                         : fixed(median(v), 1) + " ms; " +
                               fixed(*std::max_element(v.begin(), v.end()), 1) + " ms",
               setups[i].poll ? "" : "at most 50 ms; 100 ms");
  }
  return 0;
}

}  // namespace probe
