/*
 * Ties the caller history, the caller log, the status and metrics files and the service notifier
 * together, so that a pass's events reach them in a fixed order. Events enter the history first
 * and the log after; the status view is then built from that history and the board or fleet, and
 * handed to the files and the notifier. Nothing here throws or stops on a failed write: problems
 * come back as strings, and those of background jobs come with a later call, through take_results.
 * At the end stop comes before finish, which restates the files with the final counts.
 */
#include "app/who_called.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "app/board_name.h"
#include "app/caller_read_back.h"
#include "nodes/minutes_left.h"
#include "outputs/status_file.h"
#include "sessions/local_time.h"

std::int64_t WhoCalled::local_day_of(std::int64_t seconds) { return local_day(seconds); }

namespace {

// The kinds of the background jobs.
constexpr int log_job = 1;
// An output is given its number by write_in_background, and take_results routes a job's result
// back by it, so the numbers must differ.
constexpr int status_job = 2;
constexpr int metrics_job = 3;

}  // namespace

std::optional<WhoCalled> WhoCalled::open(const WhoCalledSettings& settings, std::string& why) {
  WhoCalled who;
  if (settings.log_path) {
    // The history is filled from the log before the log is opened for appending, so a log that
    // cannot be read back ends the start here.
    why = read_back_caller_log(*settings.log_path, who.history_,
                               static_cast<std::int64_t>(std::time(nullptr)));
    if (!why.empty()) return std::nullopt;
    // Sessions left out do not fail the start: the message waits in told_at_first_ for the first
    // take_results.
    if (const std::size_t future = who.history_.future_left_out(); future > 0)
      who.told_at_first_.push_back(*settings.log_path + ": " + std::to_string(future) +
                                   (future == 1 ? " session began" : " sessions began") +
                                   " after now (was the clock fast?): left out of the calls of "
                                   "today");
    who.log_ = std::make_unique<CallerLog>(*settings.log_path);
    why = who.log_->open();
    if (!why.empty()) return std::nullopt;
  }
  if (settings.status_path) {
    why = check_status_file_writable(*settings.status_path);
    if (!why.empty()) {
      why = "cannot write the status file " + *settings.status_path + ": " + why;
      return std::nullopt;
    }
    who.status_.emplace(*settings.status_path, settings.is_public, settings.status_mode);
  }
  if (settings.metrics_path) {
    why = check_status_file_writable(*settings.metrics_path);
    if (!why.empty()) {
      why = "cannot write the metrics file " + *settings.metrics_path + ": " + why;
      return std::nullopt;
    }
    who.metrics_.emplace(*settings.metrics_path);
    who.board_name_ = settings.board_name;
  }
  // No jobs object is made when there is no output to use it. The outputs keep a plain pointer to
  // it, which still holds after who is moved out, as the object itself stays where it is on the
  // heap.
  if (settings.in_background && (who.log_ || who.status_ || who.metrics_)) {
    who.jobs_ = std::make_unique<BackgroundJobs>();
    if (who.log_) who.log_->write_in_background(who.jobs_.get(), log_job);
    if (who.status_) who.status_->write_in_background(who.jobs_.get(), status_job);
    if (who.metrics_) who.metrics_->write_in_background(who.jobs_.get(), metrics_job);
  }
  return who;
}

StatusView WhoCalled::view(const Board& board, std::int64_t now, std::size_t recent_shown) const {
  StatusView view = make_status_view(seen_by_pass(board), history_, now, recent_shown);
  view.outputs = counts();
  view.broker = broker_;
  for (StatusNode& node : view.nodes) {
    const CountdownLatch& latch = board.watch(node.node).latch;
    // Only a node with an open session and a set latch gets its minutes from the countdown;
    // elsewhere the value from make_status_view stands.
    if (node.session && latch.set)
      node.session->caller.minutes_left = static_cast<int>(minutes_until(latch.end_minute, now));
  }
  return view;
}

StatusView WhoCalled::view(const Fleet& fleet, std::int64_t now, std::size_t recent_shown) const {
  StatusView view = make_status_view({}, history_, now, recent_shown);
  view.outputs = counts();
  view.boards = fleet.board_statuses();
  view.nodes = fleet.status_nodes();
  return view;
}

std::vector<std::string> WhoCalled::update_status(const Fleet& fleet, std::int64_t now) {
  // With nobody to show a view to, none is built, but the log may still have background results to
  // collect.
  if (!status_ && !metrics_ && !notifier_.enabled()) return take_results();
  return update_outputs(view(fleet, now, status_recent_shown), now);
}

OutputsCounts WhoCalled::counts() const {
  // Starts from the noted counts of the other outputs; the log's and status file's own then
  // replace whatever was noted for them.
  OutputsCounts counts = others_;
  if (log_) counts.log = log_->counts();
  if (status_) counts.status_file = status_->counts();
  return counts;
}

std::vector<std::string> WhoCalled::take_results() {
  // The exchange empties the list, so what was found at the start is told once.
  std::vector<std::string> problems = std::exchange(told_at_first_, {});
  if (!jobs_) return problems;
  for (const BackgroundJobs::Result& result : jobs_->take_results()) {
    // The pointers need no check: a kind comes back only from an output that open set up. Whatever
    // is neither log nor metrics goes to the status file, so a new kind needs its own branch.
    std::string why = result.kind == log_job       ? log_->take_result(result)
                      : result.kind == metrics_job ? metrics_->take_result(result)
                                                   : status_->take_result(result);
    if (!why.empty()) problems.push_back(std::move(why));
  }
  return problems;
}

MetricsView WhoCalled::metrics_view(StatusView status) const {
  MetricsView view;
  view.board = board_name_;
  view.status = std::move(status);
  view.sessions = sessions_begun_;
  return view;
}

std::vector<std::string> WhoCalled::take_events(const std::vector<Event>& events) {
  // A logoff that ends a call taken up after a restart says so in the log,
  // for its readers to join the two parts. The history knows it until the
  // logoff is in, so the events go in one at a time.
  std::vector<Event> logged = events;
  for (Event& event : logged) {
    // Must be asked before the history takes the logoff, and marks the copy, as events is const.
    if (event.kind == EventKind::logoff && event.session && history_.continues_call(*event.session))
      event.session->continues = true;
    history_.take({event});
  }
  if (metrics_)
    for (const Event& e : events)
      if (e.kind == EventKind::logon) ++sessions_begun_[e.node];
  std::vector<std::string> problems = take_results();
  // Takes the marked copy, not events, or the log would lose the continues mark.
  if (log_)
    for (std::string& why : log_->take(logged)) problems.push_back(std::move(why));
  return problems;
}

std::vector<std::string> WhoCalled::update_status(const Board& board, std::int64_t now) {
  if (!status_ && !metrics_ && !notifier_.enabled()) return take_results();
  return update_outputs(view(board, now, status_recent_shown), now);
}

std::vector<std::string> WhoCalled::update_outputs(const StatusView& shown, std::int64_t now) {
  std::vector<std::string> problems = take_results();
  if (metrics_)
    if (std::string why = metrics_->update(metrics_view(shown), now); !why.empty())
      problems.push_back(std::move(why));
  if (status_)
    if (std::string why = status_->update(shown, now); !why.empty())
      problems.push_back(std::move(why));
  // The pass is complete once its outputs are written.
  notifier_.pass_done(shown);
  return problems;
}

std::vector<std::string> WhoCalled::take(const std::vector<Event>& events, const Board& board,
                                         std::int64_t now) {
  // Events go first, so that the status written next already shows them.
  std::vector<std::string> problems = take_events(events);
  for (std::string& why : update_status(board, now)) problems.push_back(std::move(why));
  return problems;
}

std::vector<std::string> WhoCalled::stop(const std::vector<Event>& events, std::int64_t now) {
  notifier_.stopping();
  std::vector<std::string> problems = take_events(events);
  if (status_)
    if (std::string why = status_->stop(now, counts()); !why.empty())
      problems.push_back(std::move(why));
  if (metrics_)
    if (std::string why = metrics_->stop(now, counts(), broker_); !why.empty())
      problems.push_back(std::move(why));
  // Every session is synced before the program ends.
  if (jobs_) jobs_->wait_until_done();
  // Collected after the wait, or the problems of the last writes would go untold.
  for (std::string& why : take_results()) problems.push_back(std::move(why));
  return problems;
}

std::vector<std::string> WhoCalled::finish(const OutputsCounts& others) {
  // Noted first, as both restatements below read them through counts().
  note_counts(others);
  std::vector<std::string> problems;
  if (!status_ && !metrics_) return problems;
  if (status_)
    if (std::string why = status_->restate_outputs(counts()); !why.empty())
      problems.push_back(std::move(why));
  if (metrics_)
    if (std::string why = metrics_->restate_outputs(counts()); !why.empty())
      problems.push_back(std::move(why));
  // Restating can queue new jobs after the wait in stop, hence a second one.
  if (jobs_) jobs_->wait_until_done();
  for (std::string& why : take_results()) problems.push_back(std::move(why));
  return problems;
}

std::vector<std::string> WhoCalled::reopen() {
  if (!log_) return {};
  // Results of earlier jobs are taken before the log changes files, so their problems are listed
  // first.
  std::vector<std::string> problems = take_results();
  if (std::string why = log_->reopen(); !why.empty()) problems.push_back(std::move(why));
  return problems;
}

std::optional<WhoCalled> open_who_called(const CommandLine& line, InBackground in_background) {
  // Filled by position: a member added among the first four of WhoCalledSettings would shift these
  // values.
  WhoCalledSettings settings{line.log, line.status_file, line.is_public, in_background.value};
  settings.metrics_path = line.metrics_file;
  if (line.metrics_file) settings.board_name = board_name(line);
  settings.status_mode = line.status_mode;
  std::string why;
  std::optional<WhoCalled> who = WhoCalled::open(settings, why);
  if (!who) std::fprintf(stderr, "nodewatch: %s\n", why.c_str());
  return who;
}
