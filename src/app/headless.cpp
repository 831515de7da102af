#include "app/headless.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "app/event_setup.h"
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

void on_stop(int) { stop_asked = 1; }
void on_reopen(int) { reopen_asked = 1; }

// SIGTERM and SIGINT ask for the stop, SIGHUP for the reopening, each taken
// only while the loop waits (they are blocked otherwise, and let in by
// ppoll), so that none is missed between a look and the wait. A signal
// ignored at start stays ignored. SIGPIPE is ignored: a write that fails is
// told as one.
class HeadlessSignals {
 public:
  HeadlessSignals() {
    sigemptyset(&ours_);
    take(SIGTERM, on_stop);
    take(SIGINT, on_stop);
    take(SIGHUP, on_reopen);
    sigprocmask(SIG_BLOCK, &ours_, &waiting_mask_);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigdelset(&waiting_mask_, sig);
    signal(SIGPIPE, SIG_IGN);
  }
  HeadlessSignals(const HeadlessSignals&) = delete;
  HeadlessSignals& operator=(const HeadlessSignals&) = delete;

  // Waits for either descriptor (each when not -1) to turn readable, a
  // signal, or the time.
  void wait(int fd, int other_fd, std::chrono::milliseconds timeout) const {
    const long ms = timeout.count() < 0 ? 0 : static_cast<long>(timeout.count());
    const timespec ts{static_cast<time_t>(ms / 1000), (ms % 1000) * 1000000};
    pollfd p[2];
    nfds_t n = 0;
    for (int d : {fd, other_fd})
      if (d >= 0) p[n++] = pollfd{d, POLLIN, 0};
    ppoll(p, n, &ts, &waiting_mask_);
  }

 private:
  void take(int sig, void (*handler)(int)) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigaddset(&ours_, sig);
  }

  sigset_t ours_{};
  sigset_t waiting_mask_{};
};

std::int64_t epoch_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

int run_headless(const CommandLine& line) {
  std::optional<Board> board =
      report_board(line, "--headless", STDERR_FILENO, MissingConfig::one_line);
  if (!board) return 1;
  std::string why;
  std::optional<EventOutputs> outputs = open_event_outputs(line, -1, why);
  if (!outputs) {
    std::fprintf(stderr, "nodewatch: %s\n", why.c_str());
    return 1;
  }
  std::optional<WhoCalled> who = open_who_called(line);
  if (!who) return 1;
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
    problems.add(who->take(events, *board, now));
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
      const int wake = outputs->wake_fd();
      if (wake < 0 && !outputs->hook_idle()) left = std::min(left, hook_look);
      // While news settles the watch is not waited on: it stays readable.
      if (settling) left = std::min(left, std::chrono::ceil<std::chrono::milliseconds>(*settling));
      signals.wait(wake, settling ? -1 : watch.fd(), left);
      problems.add(outputs->service(Clock::now()));
    }
  }
  const std::int64_t now = epoch_seconds();
  const std::vector<Event> events = sessions.stop(now);
  problems.add(outputs->deliver(events, Clock::now()));
  problems.add(who->stop(events, now));
  problems.add(outputs->finish());
  problems.tell(outputs->dropped());
  return 0;
}
