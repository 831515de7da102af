/*
 * Turns logoff events into lines for the appender, written at once or as jobs whose results come
 * back through take_result. Either way a lost line counts as both dropped and failed.
 */
#include "outputs/caller_log.h"

#include "sessions/json_text.h"

CallerLogTail read_caller_log(const std::string& path) {
  return read_caller_log_tail(path, finished_session_of);
}

std::string CallerLog::reopen() {
  if (!jobs_) return file_.reopen();
  // The job keeps a pointer to file_, so this object must stay in place until it has run.
  jobs_->post(kind_, 0, [file = &file_] { return file->reopen(); });
  return {};
}

std::string CallerLog::take_result(const BackgroundJobs::Result& result) {
  // Tag 1: a line; 0: a reopening, which loses no session.
  if (!result.problem.empty() && result.tag == 1) {
    ++counts_.dropped;
    ++counts_.failed;
  }
  return result.problem;
}

std::vector<std::string> CallerLog::take(const std::vector<Event>& events) {
  std::vector<std::string> problems;
  for (const Event& event : events) {
    if (event.kind != EventKind::logoff) continue;
    if (jobs_) {
      // The line is made here, so the job needs nothing of the event later.
      jobs_->post(kind_, 1,
                  [file = &file_, line = event_line(event)] { return file->append(line); });
      continue;
    }
    if (std::string why = file_.append(event_line(event)); !why.empty()) {
      ++counts_.dropped;
      ++counts_.failed;
      problems.push_back(std::move(why));
    }
  }
  return problems;
}
