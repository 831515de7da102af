#pragma once
// The metrics file (--metrics-file), kept as the status file is: replaced
// whole (atomically, so that node_exporter's textfile collector never reads
// part of one) at the first pass, at every pass in which a value changed,
// once a heartbeat, and at stop with nodewatch_up 0. The time of the last
// pass alone is no change: it is brought up to date by the heartbeat.

#include <cstdint>
#include <optional>
#include <string>

#include "outputs/background_jobs.h"
#include "sessions/metrics_text.h"
#include "sessions/output_counts.h"

class MetricsWriter {
 public:
  static constexpr std::int64_t heartbeat_seconds = 60;

  explicit MetricsWriter(std::string path) : path_(std::move(path)) {}

  // A pass's view at now (seconds since the epoch). Why the file could not
  // be written, or empty; a failed write is tried again at the next pass.
  std::string update(MetricsView view, std::int64_t now);
  // The last view again with nodewatch_up 0, the outputs' counts and the
  // broker's health as they end; nothing before the first update or after
  // the first stop.
  std::string stop(std::int64_t now, const OutputsCounts& outputs,
                   const std::optional<BrokerHealth>& broker);
  // After the stop, the stop's document again when outputs differs from what
  // it showed (what the events file and the hook lost while finishing), as
  // the status file's is; nothing otherwise.
  std::string restate_outputs(const OutputsCounts& outputs);

  // Writes that failed so far.
  OutputCounts counts() const { return {0, failures_}; }

  // From now on each document is written by jobs, as a job of kind; its
  // result must be given to take_result.
  void write_in_background(BackgroundJobs* jobs, int kind) {
    jobs_ = jobs;
    kind_ = kind;
  }
  std::string take_result(const BackgroundJobs::Result& result);

 private:
  std::string write(MetricsView view, std::int64_t now);

  std::string path_;
  std::optional<MetricsView> last_;  // after the stop: the stop's view
  std::string last_values_;          // its text with the time left at 0
  bool last_written_ = false;
  std::int64_t written_at_ = 0;
  bool stopped_ = false;
  std::uint64_t failures_ = 0;
  BackgroundJobs* jobs_ = nullptr;
  int kind_ = 0;
  std::uint64_t posted_ = 0;
};
