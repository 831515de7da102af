#include "app/headless.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/broker_setup.h"
#include "app/event_setup.h"
#include "app/remote_fleet.h"
#include "app/report_setup.h"
#include "app/who_called.h"
#include "nodes/board.h"
#include "nodes/board_watch.h"
#include "nodes/scan.h"
#include "outputs/event_outputs.h"
#include "sessions/session_tracker.h"

namespace {

using Clock = EventOutputs::Clock;

constexpr std::chrono::milliseconds pass_period{2000};
// How often a busy hook is looked at where the system cannot wake us when
// its command ends.
constexpr std::chrono::milliseconds hook_look{50};

volatile sig_atomic_t stop_asked = 0;
volatile sig_atomic_t reopen_asked = 0;
volatile sig_atomic_t wake_write_fd = -1;

// The handlers record the request and wake the wait through a pipe of our
// own, so that a signal is never blocked, and one that comes between a look
// and the wait still ends the wait at once.
void wake() {
  const int saved = errno;
  if (wake_write_fd >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(wake_write_fd, &byte, 1);
  }
  errno = saved;
}
void on_stop(int) {
  stop_asked = 1;
  wake();
}
void on_reopen(int) {
  reopen_asked = 1;
  wake();
}

// SIGTERM and SIGINT ask for the stop, SIGHUP for the reopening, taken
// whenever they come: no write waits (outputs/nonblocking_sink.h), and the
// wait between passes ends at once. A signal ignored at start stays
// ignored. SIGPIPE and SIGXFSZ are ignored: a write that fails, or a file
// past its size limit, is told as a failure.
class HeadlessSignals {
 public:
  HeadlessSignals() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) == 0) wake_write_fd = wake_[1];
    take(SIGTERM, on_stop);
    take(SIGINT, on_stop);
    take(SIGHUP, on_reopen);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
  }
  ~HeadlessSignals() {
    wake_write_fd = -1;
    for (int fd : wake_)
      if (fd >= 0) ::close(fd);
  }
  HeadlessSignals(const HeadlessSignals&) = delete;
  HeadlessSignals& operator=(const HeadlessSignals&) = delete;

  // Waits for one of fds to turn ready, a signal, or the time.
  void wait(std::vector<pollfd> fds, std::chrono::milliseconds timeout) const {
    const long ms = timeout.count() < 0 ? 0 : static_cast<long>(timeout.count());
    const timespec ts{static_cast<time_t>(ms / 1000), (ms % 1000) * 1000000};
    if (wake_[0] >= 0) fds.push_back({wake_[0], POLLIN, 0});
    ppoll(fds.data(), fds.size(), &ts, nullptr);
    char drained[64];
    while (wake_[0] >= 0 && ::read(wake_[0], drained, sizeof drained) > 0) {
    }
  }

 private:
  static void take(int sig, void (*handler)(int)) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }

  int wake_[2] = {-1, -1};
};

std::int64_t epoch_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The event outputs and who called, opened; false after one line on
// standard error saying why one cannot be.
bool open_outputs(const CommandLine& line, std::optional<EventOutputs>& outputs,
                  std::optional<WhoCalled>& who) {
  std::string why;
  std::optional<EventOutputs> opened = open_event_outputs(line, -1, why);
  if (!opened) {
    std::fprintf(stderr, "nodewatch: %s\n", why.c_str());
    return false;
  }
  outputs.emplace(std::move(*opened));
  std::optional<WhoCalled> called = open_who_called(line);
  if (!called) return false;
  who.emplace(std::move(*called));
  return true;
}

// The end of a run, once the stop's events are delivered: who called takes
// them, the outputs finish, and what each output lost is told.
void end_run(const std::vector<Event>& events, std::int64_t now, EventOutputs& outputs,
             WhoCalled& who, EventProblems& problems) {
  who.note_counts(event_counts(&outputs, problems));
  problems.add(who.stop(events, now));
  problems.add(outputs.finish());
  problems.tell_each(outputs.take_hook_failures());
  problems.add(who.finish(event_counts(&outputs, problems)));
  OutputsCounts counts = who.counts();
  counts.events = outputs.file_counts();
  counts.hook = outputs.hook_counts();
  problems.tell(counts);
}

// --headless with --remote: the fleet's events, caller log and status file,
// taken whenever the broker has news, with the status file's heartbeat every
// pass_period.
int run_headless_remote(const CommandLine& line) {
  std::optional<EventOutputs> outputs;
  std::optional<WhoCalled> who;
  if (!open_outputs(line, outputs, who)) return 1;
  std::string why;
  std::unique_ptr<RemoteFleet> remote = RemoteFleet::open(line, why);
  if (!remote) {
    std::fprintf(stderr, "nodewatch: %s\n", why.c_str());
    return 1;
  }
  const HeadlessSignals signals;
  EventProblems problems(true);
  const auto deliver = [&](const std::vector<Event>& events, std::int64_t now) {
    problems.add(outputs->deliver(events, Clock::now()));
    problems.tell_each(outputs->take_hook_failures());
    problems.add(who->take_events(events));
    who->note_counts(event_counts(&*outputs, problems));
    problems.add(who->update_status(remote->fleet(), now));
  };
  Clock::time_point next_beat = Clock::now();
  while (stop_asked == 0) {
    if (reopen_asked != 0) {
      reopen_asked = 0;
      if (!outputs->reopen(why)) problems.add(why);
      problems.add(who->reopen());
    }
    std::vector<Event> events;
    std::vector<std::string> told;
    const std::int64_t now = epoch_seconds();
    const bool changed = remote->take_news(now, events, told);
    problems.add(told);
    if (changed || Clock::now() >= next_beat) {
      deliver(events, now);
      next_beat = Clock::now() + pass_period;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_beat - Clock::now());
    if (outputs->wake_fd() < 0 && !outputs->hook_idle()) left = std::min(left, hook_look);
    std::vector<pollfd> fds = outputs->wait_fds();
    fds.push_back({remote->wake_fd(), POLLIN, 0});
    signals.wait(std::move(fds), left);
    problems.add(outputs->service(Clock::now()));
    problems.tell_each(outputs->take_hook_failures());
  }
  const std::int64_t now = epoch_seconds();
  const std::vector<Event> events = remote->stop(now);
  problems.add(outputs->deliver(events, Clock::now()));
  end_run(events, now, *outputs, *who, problems);
  return 0;
}

}  // namespace

int run_headless(const CommandLine& line) {
  if (line.remote) return run_headless_remote(line);
  std::optional<Board> board =
      report_board(line, "--headless", STDERR_FILENO, MissingConfig::one_line);
  if (!board) return 1;
  std::optional<EventOutputs> outputs;
  std::optional<WhoCalled> who;
  if (!open_outputs(line, outputs, who)) return 1;
  std::string why;
  std::unique_ptr<BrokerPublisher> broker;
  if (!open_broker(line, broker)) return 1;
  const HeadlessSignals signals;
  EventProblems problems(true);
  SessionTracker sessions;

  DirectoryWatch::Options watching;
  watching.poll_only = line.poll;
  watch_board(*board, std::move(watching));
  // A pass, or a look between passes when the watch tells of a change.
  const auto read_board = [&] {
    scan_changes(*board, DirectoryWatch::Clock::now());
    const std::int64_t now = epoch_seconds();
    const std::vector<Event> events = sessions.pass(seen_by_pass(*board), now);
    problems.add(outputs->deliver(events, Clock::now()));
    problems.tell_each(outputs->take_hook_failures());
    publish_events(broker.get(), events);
    problems.add(who->take_events(events));
    publish_nodes(broker.get(), *board, *who, now, problems);
    who->note_counts(event_counts(&*outputs, problems));
    problems.add(who->update_status(*board, now));
  };
  DirectoryWatch& watch = *board->told;
  Clock::time_point next_pass = Clock::now();
  while (stop_asked == 0) {
    read_board();
    next_pass += pass_period;
    // A pass that came late (the machine was suspended) sets the pace anew.
    if (next_pass < Clock::now()) next_pass = Clock::now() + pass_period;

    // Until the next pass: the hook looked after whenever its command ends,
    // and the events file and the caller log reopened when asked.
    for (;;) {
      if (stop_asked != 0) break;
      if (reopen_asked != 0) {
        reopen_asked = 0;
        if (!outputs->reopen(why)) problems.add(why);
        problems.add(who->reopen());
      }
      // News from the watch, once it has settled, is read at once.
      watch.read_news(DirectoryWatch::Clock::now());
      const std::optional<DirectoryWatch::Clock::duration> settling =
          watch.until_settled(DirectoryWatch::Clock::now());
      if (settling && *settling <= DirectoryWatch::Clock::duration::zero()) {
        read_board();
        continue;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_pass - Clock::now());
      if (left.count() <= 0) break;
      // Without a descriptor that says when the hook's command ends, a
      // busy hook is looked at every hook_look.
      if (outputs->wake_fd() < 0 && !outputs->hook_idle()) left = std::min(left, hook_look);
      // While news settles the watch is not waited on: it stays readable.
      if (settling) left = std::min(left, std::chrono::ceil<std::chrono::milliseconds>(*settling));
      std::vector<pollfd> fds = outputs->wait_fds();
      if (!settling && watch.fd() >= 0) fds.push_back({watch.fd(), POLLIN, 0});
      signals.wait(std::move(fds), left);
      problems.add(outputs->service(Clock::now()));
      problems.tell_each(outputs->take_hook_failures());
    }
  }
  const std::int64_t now = epoch_seconds();
  const std::vector<Event> events = sessions.stop(now);
  problems.add(outputs->deliver(events, Clock::now()));
  publish_stop(broker.get(), events, *who, problems);
  end_run(events, now, *outputs, *who, problems);
  return 0;
}
