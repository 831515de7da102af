// Probes of the events: a steady pass with and without --events and
// --on-event, and the time from a semaphore change to the hook's start.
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

}  // namespace probe
