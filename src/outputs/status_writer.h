#pragma once
// The who's-online status file (--status-file), kept up to date: written
// whole (atomically) at the first pass, at every pass in which anything it
// shows changed, once a heartbeat (a new "generated", so that a reader can
// tell a running monitor from a stopped one) and at stop, with running false
// and the nodes as last seen. A steady pass between heartbeats writes
// nothing.

#include <cstdint>
#include <optional>
#include <string>

#include "outputs/background_jobs.h"
#include "sessions/output_counts.h"
#include "sessions/status_view.h"

class StatusWriter {
 public:
  static constexpr std::int64_t heartbeat_seconds = 60;

  // is_public: no security levels or minutes left (--public); mode: the
  // file's (--status-mode).
  StatusWriter(std::string path, bool is_public, unsigned mode = 0644)
      : path_(std::move(path)), public_(is_public), mode_(mode) {}

  // A pass's view at now (seconds since the epoch). Why the file could not be
  // written, or empty; a failed write is tried again at the next pass.
  std::string update(StatusView view, std::int64_t now);
  // The last view again with running false; nothing before the first update
  // or after the first stop.
  // outputs: how the outputs have fared by then.
  std::string stop(std::int64_t now, const OutputsCounts& outputs = {});
  // After the stop, once the other outputs have finished: the stop's
  // document again, when outputs differs from what it showed (the lines
  // the events file and the commands the hook lost while finishing);
  // nothing otherwise.
  std::string restate_outputs(const OutputsCounts& outputs);

  // Documents written so far.
  int writes() const { return writes_; }
  // Writes that failed so far.
  OutputCounts counts() const { return {0, failures_}; }

  // From now on each document is written by jobs (outputs/background_jobs.h),
  // as a job of kind; its result must be given to take_result.
  void write_in_background(BackgroundJobs* jobs, int kind) {
    jobs_ = jobs;
    kind_ = kind;
  }
  // A background write's result: why it failed, or empty. A failed write
  // of the newest document is tried again at the next pass.
  std::string take_result(const BackgroundJobs::Result& result);

 private:
  std::string write(const StatusView& view, std::int64_t now);

  std::string path_;
  bool public_;
  unsigned mode_;
  std::optional<StatusView> last_;  // the last view given
  bool last_written_ = false;       // the file shows it
  std::int64_t written_at_ = 0;
  bool stopped_ = false;
  int writes_ = 0;
  std::uint64_t failures_ = 0;
  BackgroundJobs* jobs_ = nullptr;
  int kind_ = 0;
  std::uint64_t posted_ = 0;  // the newest document's number
};
