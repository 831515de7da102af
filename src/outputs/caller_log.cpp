#include "outputs/caller_log.h"

#include "sessions/json_text.h"

CallerLogTail read_caller_log(const std::string& path) {
  return read_caller_log_tail(path, finished_session_of);
}

std::vector<std::string> CallerLog::take(const std::vector<Event>& events) {
  std::vector<std::string> problems;
  for (const Event& event : events) {
    if (event.kind != EventKind::logoff) continue;
    if (std::string why = file_.append(event_line(event)); !why.empty()) {
      ++counts_.dropped;
      ++counts_.failed;
      problems.push_back(std::move(why));
    }
  }
  return problems;
}
