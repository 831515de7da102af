#pragma once
// The hook (--on-event=COMMAND): `/bin/sh -c COMMAND` for each event, one at
// a time in the order of the events, beside the monitor and never in its way.
//
// The event reaches the command only through its environment
// (outputs/hook_environment.h) and its standard input, which holds the
// event's line; nothing of it is ever put into the command line. The command
// runs in a session of its own, with no controlling terminal and none of our
// descriptors; its standard output and error go where the settings say.
//
// Nothing here waits: add() queues, and service(), called every pass (and
// whenever wake_fd() turns readable), reaps the command that ended, ends one
// past its time limit and starts the next. Only finish() waits, at stop.
//
// At its time limit the command's whole process group gets SIGTERM. The
// shell that ran it is then kept unreaped (a zombie), so that the group's
// number cannot be taken by a new process, until no other process of the
// group is left or kill_after has passed, when the group gets SIGKILL: a
// child that ignores SIGTERM, or a script the shell forked, does not
// outlive the limit.
//
// Each command that fails (exits other than 0, is killed by a signal, or is
// ended at its time limit) is told as a failure: the command, how it ended
// and the first line of its standard error, which the runner reads through
// a pipe and passes on to where the command's output goes.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "outputs/nonblocking_sink.h"
#include "sessions/session.h"

struct HookSettings {
  using Clock = std::chrono::steady_clock;

  std::string command;
  // A command still running this long gets SIGTERM to its process group, and
  // SIGKILL kill_after later.
  std::chrono::milliseconds time_limit{30000};
  std::chrono::milliseconds kill_after{2000};
  // Events that may wait; past that the oldest waiting one is dropped.
  std::size_t queue_limit = 256;
  // Where the command's standard output and error go; -1 for /dev/null.
  int output_fd = -1;
  // How a failure names the command (the command itself by default).
  std::string shown_as;
  // The environment the command inherits (NAME=value), before the event's.
  std::vector<std::string> environment;
  // The clock of finish(), and of the times given to service().
  std::function<Clock::time_point()> clock = [] { return Clock::now(); };
};

class HookRunner {
 public:
  using Clock = HookSettings::Clock;

  explicit HookRunner(HookSettings settings);
  HookRunner(HookRunner&& other) noexcept;
  HookRunner(const HookRunner&) = delete;
  HookRunner& operator=(const HookRunner&) = delete;
  HookRunner& operator=(HookRunner&&) = delete;
  // A command still running is killed with its process group, and reaped.
  ~HookRunner();

  // Queues the event for the command. Makes no system call.
  void add(const Event& event);

  // Reaps a command that has ended, sends a command past its time limit its
  // signal, and starts the next command when none runs. Makes no system
  // call when nothing runs and nothing waits. Says why when a command could
  // not be started (its event is then lost, and counted as dropped).
  std::optional<std::string> service(Clock::time_point now);

  // At stop: runs what is still waiting, for at most budget in all, then
  // kills a command still running; what never ran is counted as dropped.
  // Says why for each command that could not be started.
  std::vector<std::string> finish(std::chrono::milliseconds budget = std::chrono::seconds(5));

  // A descriptor that turns readable when the running command ends, for a
  // loop that polls; -1 when none runs (or the system has no pidfd, or the
  // command's group is being ended, for which the loop must look again
  // within a short while).
  int wake_fd() const;
  // One that turns readable when the command writes to its standard error;
  // -1 when none runs.
  int error_fd() const;

  // The failures told since the last call, oldest first.
  std::vector<std::string> take_failures() { return std::exchange(failures_, {}); }
  // Commands that failed, since the start.
  std::size_t failed_total() const { return failed_total_; }

  bool idle() const { return !running_ && waiting_.empty(); }
  // Events dropped from the full queue, or left when finish() ran out of
  // time, or whose command could not be started, since the start.
  std::size_t dropped_total() const { return dropped_total_; }

 private:
  struct Running {
    int pid = -1;
    int pidfd = -1;
    int error_fd = -1;        // our end of its standard error
    std::string first_error;  // its first line, as far as it has come
    bool first_line_done = false;
    std::string event_word;  // what the event was, for a failure
    Clock::time_point started;
    std::optional<Clock::time_point> terminated;  // when SIGTERM went
    bool killed = false;
    bool leader_ended = false;  // the shell ended, kept unreaped
    bool ended_at_stop = false;
  };

  bool reap(Clock::time_point now);
  void enforce_time_limit(Clock::time_point now);
  std::optional<std::string> start(Event event, Clock::time_point now);
  void kill_and_reap();
  void read_errors();
  void forget(int wait_status, bool reaped);
  void tell_failure(int wait_status);
  std::string shown_command() const;

  std::size_t failed_total_ = 0;
  std::vector<std::string> failures_;

  HookSettings settings_;
  std::deque<Event> waiting_;
  std::optional<Running> running_;
  int dropped_pending_ = 0;  // dropped since the last command started
  std::size_t dropped_total_ = 0;
  NonblockingSink error_out_;  // where its standard error is passed on
};
