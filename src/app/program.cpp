#include "app/program.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/broker_setup.h"
#include "app/check_mode.h"
#include "app/command_line.h"
#include "app/event_setup.h"
#include "app/headless.h"
#include "app/hook_paced_device.h"
#include "app/json_mode.h"
#include "app/last_mode.h"
#include "app/monitor.h"
#include "app/output_paths.h"
#include "app/plain_output.h"
#include "app/remote_fleet.h"
#include "app/remote_monitor.h"
#include "app/who_called.h"
#include "console/console.h"
#include "terminal/terminal_choice.h"
#include "terminal/terminal_device.h"
#include "terminal/terminal_signals.h"

namespace {

// The modes that print and end without the monitor (--help, --check, ...).
int run_plain_mode(const CommandLine& line) {
  switch (line.mode) {
    case RunMode::help:
      return write_stdout(usage_text()) ? 0 : 1;
    case RunMode::version:
      return write_stdout(version_text()) ? 0 : 1;
    case RunMode::check:
      return run_check(line);
    case RunMode::json:
      return run_json(line);
    case RunMode::last:
      return run_last(line.log.value_or(""), line.last_count);
    case RunMode::monitor:
    case RunMode::headless:
      break;
  }
  return usage_error_status;
}

// The monitor on device, its events (if any were asked for) going to
// outputs; once it has put the terminal back, the commands still waiting get
// their last seconds, and what went wrong is told.
int run_monitor_on(const CommandLine& line, Device& device, std::optional<EventOutputs>& outputs,
                   WhoCalled& who, BrokerPublisher* broker, RemoteFleet* remote) {
  EventProblems problems(false);
  // The board's monitor, or the remote view of the fleet.
  const auto run = [&](Console& console, EventOutputs* to, WakingDevice& waking) {
    if (remote) return run_remote_monitor(line, console, to, problems, who, *remote, &waking);
    return run_monitor(line, console, to, problems, who, broker, &waking);
  };
  if (!outputs) {
    WakingDevice waking(device);
    Console console(&waking);
    const int status = run(console, nullptr, waking);
    problems.tell(who.counts());
    return status;
  }
  HookPacedDevice paced(device, *outputs, problems);
  WakingDevice waking(paced);
  Console console(&waking);
  const int status = run(console, &*outputs, waking);
  problems.add(outputs->finish());
  problems.tell_each(outputs->take_hook_failures());
  problems.add(who.finish(event_counts(&*outputs, problems)));
  OutputsCounts counts = who.counts();
  counts.events = outputs->file_counts();
  counts.hook = outputs->hook_counts();
  problems.tell(counts);
  return status;
}

// The events file opened, or why not; no outputs when none was asked for.
bool open_outputs(const CommandLine& line, int drawn_fd, std::optional<EventOutputs>& outputs) {
  if (!line.events && !line.on_event) return true;
  std::string why;
  std::optional<EventOutputs> opened = open_event_outputs(line, drawn_fd, why);
  if (!opened) {
    std::fprintf(stderr, "nodewatch: %s\n", why.c_str());
    return false;
  }
  outputs.emplace(std::move(*opened));
  return true;
}

// The remote view's connection, when --remote asks for one; false after a
// line on standard error saying why it cannot be.
bool open_remote(const CommandLine& line, std::unique_ptr<RemoteFleet>& out) {
  if (!line.remote) return true;
  std::string why;
  out = RemoteFleet::open(line, why);
  if (out) return true;
  std::fprintf(stderr, "nodewatch: %s\n", why.c_str());
  return false;
}

// Says why on standard error, as a usage error does, when it is not empty.
bool refused(const std::string& why) {
  if (why.empty()) return false;
  std::fprintf(stderr, "nodewatch: %s\n", why.c_str());
  return true;
}

int run_monitor_on_terminal(const CommandLine& line) {
  // A terminal that cannot move its cursor would show every escape sequence
  // as text: refuse before anything is drawn.
  if (isatty(STDOUT_FILENO) == 1) {
    const char* term = std::getenv("TERM");
    const std::string refusal = unusable_terminal(term ? term : "");
    if (!refusal.empty()) {
      std::fputs(refusal.c_str(), stderr);
      return 1;
    }
  }
  if (refused(output_on_the_terminal(line, STDOUT_FILENO))) return usage_error_status;
  std::optional<EventOutputs> outputs;
  if (!open_outputs(line, STDOUT_FILENO, outputs)) return 1;
  std::optional<WhoCalled> who = open_who_called(line, InBackground{true});
  if (!who) return 1;
  std::unique_ptr<BrokerPublisher> broker;
  if (!open_broker(line, broker)) return 1;
  std::unique_ptr<RemoteFleet> remote;
  if (!open_remote(line, remote)) return 1;
  int status = 0;
  {
    TerminalDevice terminal(STDIN_FILENO, STDOUT_FILENO,
                            choose_terminal_encoding(line.charset, line.colours, line.blink));
    // With events to report, or a caller log or status file to keep,
    // SIGINT, SIGTERM and SIGHUP end the monitor by way of its loop, so that
    // the stop events go out, the open sessions are logged and the status
    // file says the monitor stopped.
    if (outputs || line.log || line.status_file || broker || remote)
      terminal_signals::catch_stop_requests();
    status = run_monitor_on(line, terminal, outputs, *who, broker.get(), remote.get());
  }
  // Then the program ends as the signal would have ended it.
  if (const int sig = terminal_signals::stop_signal(); sig != 0) {
    std::fflush(stderr);
    signal(sig, SIG_DFL);
    raise(sig);
  }
  return status;
}

}  // namespace

int nodewatch_main(int argc, char** argv, Device* device) {
  CommandLine line;
  if (!parse_command_line(argc, argv, line)) return usage_error_status;
  if ((line.mode == RunMode::headless || line.mode == RunMode::monitor) &&
      refused(outputs_sharing_a_file(line)))
    return usage_error_status;
  if (line.mode == RunMode::headless) return run_headless(line);
  // Only the monitor takes over the terminal; the other modes print and end.
  if (line.mode != RunMode::monitor) return run_plain_mode(line);
  if (!device) return run_monitor_on_terminal(line);
  std::optional<EventOutputs> outputs;
  if (!open_outputs(line, -1, outputs)) return 1;
  std::optional<WhoCalled> who = open_who_called(line);
  if (!who) return 1;
  std::unique_ptr<BrokerPublisher> broker;
  if (!open_broker(line, broker)) return 1;
  std::unique_ptr<RemoteFleet> remote;
  if (!open_remote(line, remote)) return 1;
  return run_monitor_on(line, *device, outputs, *who, broker.get(), remote.get());
}
