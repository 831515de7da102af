#pragma once
// The caller log (--log): every finished session appended as its logoff
// event's line, and the log's last sessions read back at start.

#include <string>
#include <vector>

#include "outputs/background_jobs.h"
#include "outputs/caller_log_append.h"
#include "outputs/caller_log_tail.h"
#include "sessions/output_counts.h"
#include "sessions/session.h"

// The finished sessions in the log's last caller_log_tail_bytes, oldest
// first: only whole lines that are logoff events; a torn or foreign line is
// left out.
CallerLogTail read_caller_log(const std::string& path);

class CallerLog {
 public:
  explicit CallerLog(std::string path) : file_(std::move(path)) {}

  // Opens the log, making it when it is not there; why it cannot, or empty.
  std::string open() { return file_.open(); }
  // Appends each logoff among events, a line each; what went wrong.
  std::vector<std::string> take(const std::vector<Event>& events);
  // Opens the path anew, after logrotate moved the file (SIGHUP).
  std::string reopen();
  // Sessions that could not be written, and the writes that failed.
  OutputCounts counts() const { return counts_; }

  // From now on each line is written and synced, and the log reopened, by
  // jobs (outputs/background_jobs.h), as jobs of kind; their results must
  // be given to take_result. take and reopen then tell of nothing
  // themselves.
  void write_in_background(BackgroundJobs* jobs, int kind) {
    jobs_ = jobs;
    kind_ = kind;
  }
  std::string take_result(const BackgroundJobs::Result& result);

 private:
  CallerLogAppender file_;
  OutputCounts counts_;
  BackgroundJobs* jobs_ = nullptr;
  int kind_ = 0;
};
