#include "sessions/caller_history.h"

#include <algorithm>
#include <utility>

CallerHistory::CallerHistory(DayOf day_of) : day_of_(std::move(day_of)) {}

void CallerHistory::count_call(const Session& session) {
  if (!session.seen_start) {
    const auto last =
        std::find_if(last_by_node_.begin(), last_by_node_.end(),
                     [&](const FinishedSession& f) { return f.session.node == session.node; });
    if (last != last_by_node_.end() && last->reason == EndReason::stop &&
        same_caller(last->session.caller, session.caller))
      return;
  }
  // Each call costs the same however many there are, so that seeding the
  // thousands of a busy log stays linear.
  const std::int64_t day = day_of_(session.since);
  if (call_days_.empty() || day > newest_day_) {
    newest_day_ = day;
    std::erase_if(call_days_, [&](std::int64_t d) { return d < newest_day_ - 1; });
  }
  if (day >= newest_day_ - 1) call_days_.push_back(day);
}

void CallerHistory::finish(const FinishedSession& finished) {
  recent_.insert(recent_.begin(), finished);
  if (recent_.size() > recent_kept) recent_.resize(recent_kept);
  const auto last = std::find_if(
      last_by_node_.begin(), last_by_node_.end(),
      [&](const FinishedSession& f) { return f.session.node == finished.session.node; });
  if (last == last_by_node_.end())
    last_by_node_.push_back(finished);
  else
    *last = finished;
}

void CallerHistory::seed(const std::vector<FinishedSession>& oldest_first) {
  for (const FinishedSession& finished : oldest_first) seed(finished);
}

void CallerHistory::seed(const FinishedSession& finished) {
  count_call(finished.session);
  finish(finished);
}

void CallerHistory::take(const std::vector<Event>& events) {
  for (const Event& event : events) {
    if (!event.session) continue;
    const Session& session = *event.session;
    const auto open = std::find_if(open_.begin(), open_.end(),
                                   [&](const Session& s) { return s.node == session.node; });
    if (event.kind == EventKind::logon) {
      count_call(session);
      if (open == open_.end()) {
        open_.push_back(session);
        std::sort(open_.begin(), open_.end(),
                  [](const Session& a, const Session& b) { return a.node < b.node; });
      } else {
        *open = session;
      }
    } else if (event.kind == EventKind::logoff) {
      if (open != open_.end()) open_.erase(open);
      finish(FinishedSession{session, event.until, event.reason});
    }
  }
}

int CallerHistory::calls_today(std::int64_t now) const {
  const std::int64_t today = day_of_(now);
  return static_cast<int>(std::count(call_days_.begin(), call_days_.end(), today));
}
