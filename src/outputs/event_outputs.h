#pragma once
// Every place the sysop asked events to go (--events, --on-event), fed the
// events of each pass. The events file is written as each event comes; the
// hook runs beside the monitor. Nothing here prints: what went wrong is
// returned for the program to tell.

#include <poll.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "outputs/events_file.h"
#include "outputs/hook_runner.h"
#include "sessions/output_counts.h"
#include "sessions/session.h"

struct OutputSettings {
  std::optional<std::string> events_path;   // "-": standard output
  std::optional<std::string> hook_command;  // run by /bin/sh -c
  std::chrono::milliseconds hook_time_limit{30000};
  int hook_output_fd = -1;  // the hook's standard output and error; -1: /dev/null
  std::vector<std::string> hook_environment;
};

class EventOutputs {
 public:
  using Clock = HookRunner::Clock;

  // Opens the events file; nullopt, with why, when it cannot be.
  static std::optional<EventOutputs> open(OutputSettings settings, std::string& why);

  bool any() const { return file_.has_value() || hook_.has_value(); }

  // Appends each event to the events file and hands it to the hook, which
  // starts at once if it is free. Returns what went wrong.
  std::vector<std::string> deliver(const std::vector<Event>& events, Clock::time_point now);
  // The upkeep, every pass and whenever one of wait_fds() turns ready: the
  // lines the events file's reader has room for now, and the hook.
  std::vector<std::string> service(Clock::time_point now);
  // What to wait on between passes: readable (the hook's command ending or
  // writing to its standard error) or, for the events file, writable.
  std::vector<pollfd> wait_fds() const;
  // The one of them that says when the hook's command ends; -1 when there
  // is none, and a busy hook must be looked at often.
  int wake_fd() const { return hook_ ? hook_->wake_fd() : -1; }
  // The hook's failures told since the last call.
  std::vector<std::string> take_hook_failures() {
    return hook_ ? hook_->take_failures() : std::vector<std::string>{};
  }
  // No command runs and none waits.
  bool hook_idle() const { return !hook_ || hook_->idle(); }
  // Reopens the events file (SIGHUP, after logrotate moved it).
  bool reopen(std::string& why);
  // At stop: the lines the events file's reader has not taken yet, for at
  // most a second, and the hook's commands still waiting, for at most five.
  std::vector<std::string> finish();
  // Events the hook dropped (a full queue, or the stop's time run out).
  std::size_t dropped() const { return hook_ ? hook_->dropped_total() : 0; }
  // How the events file and the hook have fared; nullopt for one not asked for.
  std::optional<OutputCounts> file_counts() const;
  std::optional<OutputCounts> hook_counts() const;

 private:
  std::optional<EventsFile> file_;
  std::optional<HookRunner> hook_;
};
