#pragma once
// Every place the sysop asked events to go (--events, --on-event), fed the
// events of each pass. The events file is written as each event comes; the
// hook runs beside the monitor. Nothing here prints: what went wrong is
// returned for the program to tell.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "outputs/events_file.h"
#include "outputs/hook_runner.h"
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
  // The hook's upkeep, every pass and whenever wake_fd() turns readable.
  std::optional<std::string> service(Clock::time_point now);
  int wake_fd() const { return hook_ ? hook_->wake_fd() : -1; }
  // No command runs and none waits.
  bool hook_idle() const { return !hook_ || hook_->idle(); }
  // Reopens the events file (SIGHUP, after logrotate moved it).
  bool reopen(std::string& why);
  // At stop: the hook's commands still waiting, for at most five seconds.
  std::vector<std::string> finish();
  // Events the hook dropped (a full queue, or the stop's time run out).
  std::size_t dropped() const { return hook_ ? hook_->dropped_total() : 0; }

 private:
  std::optional<EventsFile> file_;
  std::optional<HookRunner> hook_;
};
