// nodewatch_bench: counts what the program sends and the system calls its
// status scan makes, times the renderer, the scan and a whole pass, and prints
// it all as one table. Nothing here fails a build: figures are printed, never
// asserted.
//
//   nodewatch_bench [--quick] [--rows=FILE] [Google Benchmark flags]
//
// --quick times each benchmark briefly; --rows writes the table's rows to
// FILE as well, for bench/run-bench to gather into the full table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_parts.h"
#include "bench/figures.h"

namespace {

// Keeps each timing to add it to the table after the console's own report.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      // Every benchmark here reports in nanoseconds.
      timings.emplace_back(run.benchmark_name(), run.GetAdjustedRealTime());
    }
  }
  std::vector<std::pair<std::string, double>> timings;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--trace-scan") == 0) return trace_scan();

  bool quick = false;
  std::string rows_file;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      quick = true;
    else if (std::strncmp(argv[i], "--rows=", 7) == 0)
      rows_file = argv[i] + 7;
    else
      args.push_back(argv[i]);
  }
  std::string min_time = "--benchmark_min_time=0.05";
  if (quick) args.insert(args.begin() + 1, min_time.data());
  int bench_argc = static_cast<int>(args.size());
  args.push_back(nullptr);

  count_renderer_figures();
  count_pass_figures();
  count_scan_figures();

  benchmark::Initialize(&bench_argc, args.data());
  register_renderer_benchmarks();
  register_pass_benchmarks();
  register_scan_benchmarks();
  register_output_benchmarks();
  register_json_benchmarks();
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& [name, ns] : reporter.timings)
    add_figure("Time: " + name, duration_text(ns),
               name.rfind("Steady pass", 0) == 0 ? "(CPU of the real program below)" : "");

  std::printf("\n%s", figure_rows(true).c_str());
  if (!rows_file.empty()) std::ofstream(rows_file) << figure_rows(false);
  return 0;
}
