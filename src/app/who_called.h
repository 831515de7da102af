#pragma once
// Who called, as the monitor and a headless run keep it: the caller history
// of the passes' events, seeded from the caller log read back at start; the
// log appended to (--log) and the status file kept (--status-file); and the
// views the status file and the last-callers page show.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "nodes/board.h"
#include "outputs/background_jobs.h"
#include "outputs/caller_log.h"
#include "outputs/metrics_writer.h"
#include "outputs/service_notifier.h"
#include "outputs/status_writer.h"
#include "sessions/caller_history.h"
#include "sessions/fleet.h"
#include "sessions/status_view.h"

struct WhoCalledSettings {
  std::optional<std::string> log_path;
  std::optional<std::string> status_path;
  bool is_public = false;  // no security levels or minutes left in the status file
  // The log's syncs and the status file's writes on a thread of their own
  // (outputs/background_jobs.h), their results told at the next call: the
  // monitor's, so that a slow disk never holds up its screen.
  bool in_background = false;
  // The Prometheus metrics file (--metrics-file) and its board label.
  std::optional<std::string> metrics_path = {};
  std::string board_name = {};
  unsigned status_mode = 0644;  // the status file's mode (--status-mode)
};

class WhoCalled {
 public:
  // Opens the caller log, making it when it is not there, and reads its
  // last sessions back; nullopt, with why, when it cannot be opened or read.
  static std::optional<WhoCalled> open(const WhoCalledSettings& settings, std::string& why);

  // A pass's events into the history and the log, then the status file as
  // the board is now. What went wrong, if anything.
  std::vector<std::string> take(const std::vector<Event>& events, const Board& board,
                                std::int64_t now);
  // The two halves of take, for the monitor, which keeps the status file's
  // sync off the road to the screen: the events, then later the file (and
  // the metrics, and systemd told of the pass).
  std::vector<std::string> take_events(const std::vector<Event>& events);
  std::vector<std::string> update_status(const Board& board, std::int64_t now);
  // The stop's events (the open sessions' logoffs), then the status file
  // once more, not running, with the nodes as last seen.
  std::vector<std::string> stop(const std::vector<Event>& events, std::int64_t now);
  // Once the event outputs have finished, after the stop: their last counts
  // (others), and the status file written again if they changed.
  std::vector<std::string> finish(const OutputsCounts& others);
  // Opens the log's path anew (SIGHUP, after logrotate moved the file).
  std::vector<std::string> reopen();

  // What the board and the history show at now, with recent_shown of the
  // finished sessions; a caller's minutes left are the panel's countdown.
  StatusView view(const Board& board, std::int64_t now, std::size_t recent_shown) const;
  const CallerHistory& history() const { return history_; }
  // The same for a fleet (--remote): its boards, and each node of each with
  // the session the fleet keeps open there; and the status file as it is.
  StatusView view(const Fleet& fleet, std::int64_t now, std::size_t recent_shown) const;
  std::vector<std::string> update_status(const Fleet& fleet, std::int64_t now);
  // How the MQTT output is doing, for the status file from now on.
  void note_broker(const BrokerHealth& health) { broker_ = health; }

  // How the outputs have fared: the log's and the status file's own, with
  // the others' as last noted, for the status file to show.
  OutputsCounts counts() const;
  void note_counts(const OutputsCounts& others) { others_ = others; }

 private:
  WhoCalled() : history_(local_day_of) {}
  static std::int64_t local_day_of(std::int64_t seconds);

  CallerHistory history_;
  // Held by pointer: the log's descriptor stays with one owner when the
  // value moves.
  std::unique_ptr<CallerLog> log_;
  std::optional<StatusWriter> status_;
  std::optional<MetricsWriter> metrics_;
  // systemd told of each pass, when it runs nodewatch as a notify service.
  ServiceNotifier notifier_ = ServiceNotifier::from_environment();
  std::string board_name_;
  std::map<int, std::uint64_t> sessions_begun_;  // logons on each node since the start
  OutputsCounts others_;
  std::vector<std::string> told_at_first_;  // what reading the log back found
  std::optional<BrokerHealth> broker_;
  // Last, so that it finishes its jobs before the log and the status go.
  std::unique_ptr<BackgroundJobs> jobs_;

  // The metrics, the status file and the service manager told of shown.
  std::vector<std::string> update_outputs(const StatusView& shown, std::int64_t now);
  // The results of the jobs done since the last look, as problems.
  std::vector<std::string> take_results();
  MetricsView metrics_view(StatusView status) const;
};

// Tells open_who_called that the writes go on a thread of their own.
struct InBackground {
  bool value = false;
};

// The who-called state the command line asks for (--log, --status-file,
// --public, --metrics-file); nullopt after one line on standard error saying why the log
// cannot be opened or read.
std::optional<WhoCalled> open_who_called(const CommandLine& line, InBackground in_background = {});
