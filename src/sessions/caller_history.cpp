#include "sessions/caller_history.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "sessions/taken_up.h"

CallerHistory::CallerHistory(DayOf day_of) : day_of_(std::move(day_of)) {}

const FinishedSession* CallerHistory::last_of_node(const Session& on) const {
  const auto last =
      std::find_if(last_by_node_.begin(), last_by_node_.end(),
                   [&](const FinishedSession& f) { return same_node(f.session, on); });
  return last == last_by_node_.end() ? nullptr : &*last;
}

const FinishedSession* CallerHistory::taken_up_by(const Session& session) const {
  const FinishedSession* last = last_of_node(session);
  return last && takes_up(*last, session) ? last : nullptr;
}

void CallerHistory::count_call(const Session& session) {
  // A call that goes on from before a restart was counted when it began.
  if (session.continues || taken_up_by(session)) return;
  count_day(day_of_(session.since));
}

void CallerHistory::count_day(std::int64_t day) {
  // Each call costs the same however many there are, so that seeding the
  // thousands of a busy log stays linear.
  if (call_days_.empty() || day > newest_day_) {
    newest_day_ = day;
    std::erase_if(call_days_, [&](std::int64_t d) { return d < newest_day_ - 1; });
  }
  if (day >= newest_day_ - 1) call_days_.push_back(day);
}

void CallerHistory::forget_recent(const FinishedSession& finished) {
  const auto it = std::find(recent_.begin(), recent_.end(), finished);
  if (it != recent_.end()) recent_.erase(it);
}

void CallerHistory::finish(FinishedSession finished, bool shown) {
  // The second part of a call that outlived a restart joins its first, which
  // it then stands for.
  if (finished.session.continues) {
    const FinishedSession* last = last_of_node(finished.session);
    if (last && last->reason == EndReason::stop &&
        same_caller(last->session.caller, finished.session.caller)) {
      forget_recent(*last);
      finished = joined(*last, finished);
    }
    finished.session.continues = false;
  }
  if (shown) {
    recent_.insert(recent_.begin(), finished);
    if (recent_.size() > recent_kept) recent_.resize(recent_kept);
  }
  const auto last = std::find_if(
      last_by_node_.begin(), last_by_node_.end(),
      [&](const FinishedSession& f) { return same_node(f.session, finished.session); });
  if (last == last_by_node_.end())
    last_by_node_.push_back(finished);
  else
    *last = finished;
}

void CallerHistory::seed(const std::vector<FinishedSession>& oldest_first, std::int64_t now) {
  for (const FinishedSession& finished : oldest_first) seed(finished, now);
}

void CallerHistory::seed(const FinishedSession& finished, std::int64_t now) {
  seed_one(finished, now, true);
}

void CallerHistory::seed_unshown(const FinishedSession& finished, std::int64_t now) {
  seed_one(finished, now, false);
}

void CallerHistory::seed_one(const FinishedSession& finished, std::int64_t now, bool shown) {
  // A call from the future would make its day the newest one, and the calls
  // of every day before it would be dropped.
  if (finished.session.since > now)
    ++future_left_out_;
  else
    count_call(finished.session);
  finish(finished, shown);
}

void CallerHistory::count_unseeded(std::int64_t since, bool continues, std::int64_t now) {
  if (since > now)
    ++future_left_out_;
  else if (!continues)
    count_day(day_of_(since));
}

void CallerHistory::take(const std::vector<Event>& events) {
  for (const Event& event : events) {
    if (!event.session) continue;
    const Session& session = *event.session;
    const auto open = std::find_if(open_.begin(), open_.end(),
                                   [&](const Session& s) { return same_node(s, session); });
    if (event.kind == EventKind::logon) {
      count_call(session);
      // A call taken up after a restart is open from when it began, and no
      // longer among the finished ones.
      Session opened = session;
      if (const FinishedSession* earlier = taken_up_by(session)) {
        opened = joined(*earlier, FinishedSession{session, session.since, EndReason::stop}).session;
        opened.continues = true;
        forget_recent(*earlier);
      }
      if (open == open_.end()) {
        open_.push_back(opened);
        std::sort(open_.begin(), open_.end(), [](const Session& a, const Session& b) {
          return std::tie(a.board, a.node) < std::tie(b.board, b.node);
        });
      } else {
        *open = opened;
      }
    } else if (event.kind == EventKind::logoff) {
      if (open != open_.end() && open->continues && same_caller(open->caller, session.caller)) {
        // The whole call, from its start before the restart.
        Session whole = *open;
        whole.continues = false;
        open_.erase(open);
        finish(FinishedSession{whole, event.until, event.reason});
        continue;
      }
      if (open != open_.end()) open_.erase(open);
      finish(FinishedSession{session, event.until, event.reason});
    }
  }
}

int CallerHistory::calls_today(std::int64_t now) const {
  const std::int64_t today = day_of_(now);
  return static_cast<int>(std::count(call_days_.begin(), call_days_.end(), today));
}
