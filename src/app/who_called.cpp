#include "app/who_called.h"

#include <cstdio>

#include "nodes/minutes_left.h"
#include "sessions/json_text.h"
#include "sessions/local_time.h"

std::int64_t WhoCalled::local_day_of(std::int64_t seconds) { return local_day(seconds); }

std::optional<WhoCalled> WhoCalled::open(const WhoCalledSettings& settings, std::string& why) {
  WhoCalled who;
  if (settings.log_path) {
    // Each session into the history as its line is read: the log's tail
    // is never held whole.
    why = for_each_tail_line(*settings.log_path, caller_log_tail_bytes, [&](std::string_view line) {
      if (std::optional<FinishedSession> finished = finished_session_of(line))
        who.history_.seed(*finished);
    });
    if (!why.empty()) return std::nullopt;
    who.log_ = std::make_unique<CallerLog>(*settings.log_path);
    why = who.log_->open();
    if (!why.empty()) return std::nullopt;
  }
  if (settings.status_path) who.status_.emplace(*settings.status_path, settings.is_public);
  return who;
}

StatusView WhoCalled::view(const Board& board, std::int64_t now, std::size_t recent_shown) const {
  StatusView view = make_status_view(seen_by_pass(board), history_, now, recent_shown);
  for (StatusNode& node : view.nodes) {
    const CountdownLatch& latch = board.watch(node.node).latch;
    if (node.session && latch.set)
      node.session->caller.minutes_left = static_cast<int>(minutes_until(latch.end_minute, now));
  }
  return view;
}

std::vector<std::string> WhoCalled::take(const std::vector<Event>& events, const Board& board,
                                         std::int64_t now) {
  std::vector<std::string> problems;
  history_.take(events);
  if (log_) problems = log_->take(events);
  if (status_)
    if (std::string why = status_->update(view(board, now, status_recent_shown), now); !why.empty())
      problems.push_back(std::move(why));
  return problems;
}

std::vector<std::string> WhoCalled::stop(const std::vector<Event>& events, std::int64_t now) {
  std::vector<std::string> problems;
  history_.take(events);
  if (log_) problems = log_->take(events);
  if (status_)
    if (std::string why = status_->stop(now); !why.empty()) problems.push_back(std::move(why));
  return problems;
}

std::vector<std::string> WhoCalled::reopen() {
  if (!log_) return {};
  if (std::string why = log_->reopen(); !why.empty()) return {why};
  return {};
}

std::optional<WhoCalled> open_who_called(const CommandLine& line) {
  const WhoCalledSettings settings{line.log, line.status_file, line.is_public};
  std::string why;
  std::optional<WhoCalled> who = WhoCalled::open(settings, why);
  if (!who) std::fprintf(stderr, "nodewatch: %s\n", why.c_str());
  return who;
}
