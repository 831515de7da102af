// What the caller log and the status file cost: reading the log's tail back
// at start, from an empty log and from one of 100 MiB (the read is bounded,
// so both should cost about the same), and replacing the status file with a
// document of a full board (a temporary file, written, synced and renamed).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "app/who_called.h"
#include "bench/bench_parts.h"
#include "bench/utc_time.h"
#include "outputs/caller_log_tail.h"
#include "outputs/status_file.h"
#include "tests/support/temp_dir.h"

namespace {

// A logoff line as long as the monitor writes one.
std::string logoff_line(int i) {
  return R"({"time":"2026-12-25T21:14:03+01:00","event":"logoff","node":)" +
         std::to_string(i % 4 + 1) +
         R"(,"caller":{"first_name":"MAXIMILIANO","last_name":"CASTELLANOS","location":"SAN ANTONIO, TX","security_level":100,"minutes_left":45},"since":"2026-12-25T20:53:03+01:00","until":"2026-12-25T21:14:03+01:00","seconds":1260,"seen_start":true,"reason":"ready"})";
}

struct Logs {
  TempDir dir;
  Logs() {
    dir.write("empty.log", "");
    std::string chunk;
    for (int i = 0; chunk.size() < (std::size_t{1} << 20); ++i) chunk += logoff_line(i) + "\n";
    std::string big;
    while (big.size() < (std::size_t{100} << 20)) big += chunk;
    dir.write("big.log", big);
  }
};
Logs& logs() {
  static Logs l;
  return l;
}

void bm_log_tail(benchmark::State& state, const char* file) {
  const std::string path = logs().dir / file;
  std::size_t lines = 0;
  for (auto _ : state) {
    // Counts the lines a parser would be given, and takes none.
    const CallerLogTail tail = read_caller_log_tail(path, [&](std::string_view) {
      ++lines;
      return std::optional<FinishedSession>();
    });
    benchmark::DoNotOptimize(tail.sessions.size());
  }
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}

// The monitor's start-up read back (WhoCalled::open) over the worst case: a
// log whose last MiB is all calls of today, up to a minute ago, in UTC as the
// probe writes them (bench/probe_callers.cpp).
void bm_start_read_back(benchmark::State& state) {
  const TempDir dir;
  const std::string path = dir / "today.log";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::time_t midnight = now - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  std::string log;
  const std::size_t lines = (std::size_t{1} << 20) / 290;
  const std::time_t step =
      std::max<std::time_t>(1, (now - 60 - midnight) / static_cast<std::time_t>(lines));
  for (std::size_t i = lines; i > 0; --i) {
    const std::time_t until = now - 60 - static_cast<std::time_t>(i) * step;
    log +=
        R"({"time":")" + utc_rfc3339(until) + R"(","event":"logoff","node":)" +
        std::to_string(i % 4 + 1) +
        R"(,"caller":{"first_name":"JOHN","last_name":"SMITH","location":"SPRINGFIELD","security_level":50,"minutes_left":30},"since":")" +
        utc_rfc3339(until - 50) + R"(","until":")" + utc_rfc3339(until) +
        R"(","seconds":50,"seen_start":true,"reason":"ready"})" + "\n";
  }
  dir.write("today.log", log);
  int calls = 0;
  for (auto _ : state) {
    std::string why;
    const std::optional<WhoCalled> who = WhoCalled::open({path, std::nullopt}, why);
    if (!who) state.SkipWithError(why.c_str());
    calls = who ? who->history().calls_today(now) : 0;
  }
  state.counters["calls_today"] = calls;
}

void bm_status_file(benchmark::State& state) {
  const TempDir dir;
  const std::string path = dir / "status.json";
  // About what four callers and the last ten sessions make.
  std::string doc = "{";
  while (doc.size() < 6000) doc += R"("padding":")" + logoff_line(1) + R"(",)";
  doc += R"("running":true})";
  for (auto _ : state) benchmark::DoNotOptimize(replace_file_atomically(path, doc));
}

}  // namespace

void register_output_benchmarks() {
  benchmark::RegisterBenchmark("Caller log tail read back: empty log", bm_log_tail, "empty.log")
      ->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("Caller log tail read back: 100 MiB log", bm_log_tail, "big.log")
      ->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("Start-up: the caller log read back, its last MiB all of today",
                               bm_start_read_back)
      ->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("Status file replaced (6 KB, synced)", bm_status_file)
      ->Unit(benchmark::kNanosecond);
}
