// Probes of who called: start-up with a caller log of 100 MiB against none,
// peak memory with --log and --status-file, and a steady pass with and
// without them.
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
#include "bench/utc_time.h"

namespace probe {

// A caller log of at least bytes: logoff lines as the program writes them,
// a call every gap seconds, the last of them ending days_ago days before now.
void write_caller_log(const std::string& path, std::size_t bytes, int days_ago, int gap = 60) {
  const auto line_of = [](std::time_t until) {
    const std::string u = utc_rfc3339(until);
    return R"({"time":")" + u +
           R"(","event":"logoff","node":2,"caller":{"first_name":"JOHN","last_name":"SMITH",)"
           R"("location":"PERTH, WA","security_level":100,"minutes_left":45},"since":")" +
           utc_rfc3339(until - 50) + R"(","until":")" + u +
           R"(","seconds":50,"seen_start":true,"reason":"ready"})"
           "\n";
  };
  const std::time_t last = std::time(nullptr) - days_ago * 86400;
  const std::size_t lines = bytes / line_of(last).size() + 1;
  std::ofstream out(path, std::ios::binary);
  std::string block;
  for (std::size_t i = 0; i < lines; ++i) {
    block += line_of(last - static_cast<std::time_t>(lines - 1 - i) * gap);
    if (block.size() > (std::size_t{1} << 20) || i + 1 == lines) {
      out << block;
      block.clear();
    }
  }
}

// How long --last=N over a log takes, exec to exit, and its peak memory.
struct LastRun {
  double ms = 0;
  long peak_kib = 0;
  int status = -1;
};
LastRun last_run(const std::string& binary, int count, const std::string& log,
                 const std::string& cwd) {
  Terminal t({binary, "--last=" + std::to_string(count), "--log=" + log}, cwd);
  LastRun r;
  t.wait_exit(10000);
  r.ms = t.now_ms();
  r.status = t.status();
  r.peak_kib = t.usage.ru_maxrss;
  return r;
}

// Start-up with a caller log of 100 MiB against start-up with none, runs of
// each in turn: a log of calls a week old, as most of a long log is, one
// whose last MiB is all calls of the last two days, and one whose last MiB
// is all calls of today, the most there is to read back; then with the old
// log and a status file, and the peak memory so. Then --last=3 over the old
// log against a log of ten lines, and its peak memory.
int callers(const std::string& binary, int runs) {
  Board board;
  TempDir out;
  const std::string old_log = out / "old.log", recent_log = out / "recent.log",
                    today_log = out / "today.log", small_log = out / "small.log";
  write_caller_log(old_log, std::size_t{100} << 20, 7);
  write_caller_log(recent_log, std::size_t{100} << 20, 0);
  // Some 3,400 lines make a MiB: that many calls since the local midnight.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int since_midnight = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  write_caller_log(today_log, std::size_t{100} << 20, 0, since_midnight / 4000);
  write_caller_log(small_log, 2000, 7);
  // The logs' 300 MiB onto the disk first: a run's first fdatasync would
  // otherwise write them all, and the next start-ups would wait on the disk.
  ::sync();
  const std::vector<std::vector<std::string>> args = {
      {"4"},
      {"--log=" + old_log, "4"},
      {"--log=" + recent_log, "4"},
      {"--log=" + today_log, "4"},
      {"--log=" + old_log, "--status-file=" + (out / "status.json"), "4"},
  };
  std::vector<std::vector<double>> ms(args.size());
  std::vector<double> last_big, last_small;
  long peak_kib = 0, last_peak_kib = 0;
  bool complete = true, last_ok = true;
  for (int i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < args.size(); ++k) {
      const FirstFrame f = first_frame(binary, args[k], board.path());
      ms[k].push_back(f.ms);
      if (k == 4) peak_kib = std::max(peak_kib, f.peak_kib);
      complete = complete && f.complete;
    }
    const LastRun big = last_run(binary, 3, old_log, board.path());
    const LastRun small = last_run(binary, 3, small_log, board.path());
    last_big.push_back(big.ms);
    last_small.push_back(small.ms);
    last_peak_kib = std::max(last_peak_kib, big.peak_kib);
    last_ok = last_ok && big.status == 0 && small.status == 0;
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
  add_figure("… with a caller log of 100 MiB of calls a week old", against(1), "within 5 ms");
  add_figure("… with one whose last MiB is all calls of the last two days", against(2),
             "within 5 ms");
  add_figure("… with one whose last MiB is all calls of today (some 3,400 read back)", against(3),
             "within 5 ms");
  add_figure("… with the week-old log and --status-file", against(4));
  add_figure("Peak memory with --log (100 MiB) and --status-file, real binary",
             fixed(static_cast<double>(peak_kib) / 1024, 2) + " MiB", "< 3.5 MiB");
  const double d = median(last_big) - median(last_small);
  add_figure("--last=3 over a 100 MiB log, exec to exit (median of " + std::to_string(runs) + ")",
             fixed(median(last_big), 1) + " ms (" + (d >= 0 ? "+" : "") + fixed(d, 1) +
                 " ms against a log of ten lines)" + (last_ok ? "" : " FAILED"),
             "within 2 ms");
  add_figure("Peak memory of --last=3 over a 100 MiB log, real binary",
             fixed(static_cast<double>(last_peak_kib) / 1024, 2) + " MiB", "< 3.5 MiB");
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

}  // namespace probe
