// What JSON costs: a logoff line of the caller log read back as a session
// (by its fixed shape, and through Boost.JSON); a logoff event written as
// its line; and the status document of a full board written.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_parts.h"
#include "sessions/json_text.h"

namespace {

FinishedSession long_session() {
  const Session s{2, CallerRecord{"MAXIMILIANO", "CASTELLANOS", "SAN ANTONIO, TX", 100, 45},
                  1798229643 - 1260, true};
  return {s, 1798229643, EndReason::ready};
}

void bm_read_line(benchmark::State& state) {
  const std::string line = event_line(logoff_event(long_session()));
  for (auto _ : state) benchmark::DoNotOptimize(finished_session_of(line));
  state.counters["bytes"] = static_cast<double>(line.size());
}

// A line whose names are past ASCII (in the PC's character set, written as
// UTF-8), read back into the PC's characters.
void bm_read_line_past_ascii(benchmark::State& state) {
  FinishedSession f = long_session();
  f.session.caller.first_name = "J\x8eRGEN";
  f.session.caller.last_name = "M\x81LLER";
  f.session.caller.location = "K\x94LN";
  const std::string line = event_line(logoff_event(f));
  for (auto _ : state) benchmark::DoNotOptimize(finished_session_of(line));
  state.counters["bytes"] = static_cast<double>(line.size());
}

// The line always through Boost.JSON, as any line not in event_line's own
// shape (an escape in a text, other spacing) is read.
void bm_read_line_json(benchmark::State& state) {
  const std::string line = event_line(logoff_event(long_session()));
  for (auto _ : state) benchmark::DoNotOptimize(finished_session_of_json(line));
  state.counters["bytes"] = static_cast<double>(line.size());
}

void bm_write_line(benchmark::State& state) {
  const Event event = logoff_event(long_session());
  for (auto _ : state) benchmark::DoNotOptimize(event_line(event));
}

void bm_status_document(benchmark::State& state) {
  StatusView view;
  for (int node = 1; node <= 4; ++node) {
    Session s = long_session().session;
    s.node = node;
    view.nodes.push_back({node, NodeState::in_use, s});
  }
  view.recent.assign(10, long_session());
  view.calls_today = 12;
  for (auto _ : state) benchmark::DoNotOptimize(status_document(view, 1798229643, false));
}

}  // namespace

void register_json_benchmarks() {
  benchmark::RegisterBenchmark("JSON: a logoff line of the log read back as a session",
                               bm_read_line)
      ->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("JSON: a logoff line of names past ASCII read back as a session",
                               bm_read_line_past_ascii)
      ->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("JSON: the same line read through Boost.JSON", bm_read_line_json)
      ->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("JSON: a logoff event written as its line", bm_write_line)
      ->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("JSON: the status document of four callers and ten recent",
                               bm_status_document)
      ->Unit(benchmark::kNanosecond);
}
