// What the caller log and the status file cost: reading the log's tail back
// at start, from an empty log and from one of 100 MiB (the read is bounded,
// so both should cost about the same), and replacing the status file with a
// document of a full board (a temporary file, written, synced and renamed).

#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_parts.h"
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
  benchmark::RegisterBenchmark("Status file replaced (6 KB, synced)", bm_status_file)
      ->Unit(benchmark::kNanosecond);
}
