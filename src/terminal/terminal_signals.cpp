#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

namespace terminal_signals {
namespace {

// What a handler puts back: plain values, written by the program only while
// the handlers cannot see a half-made change (a handler reads each field
// once, and a stale one costs at most a harmless extra write).
struct State {
  termios saved{};
  volatile sig_atomic_t tty_fd = -1;
  volatile sig_atomic_t out_fd = -1;
  volatile sig_atomic_t shared_flags = -1;
  const char* volatile leave = nullptr;
  volatile sig_atomic_t leave_size = 0;
  volatile sig_atomic_t put_back_for_good = 0;
  volatile sig_atomic_t holding = 1;
};
State state;

volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t stop_requested = 0;

// A Ctrl-Z that came while the program wrote to the terminal, to be taken
// once the write is done.
volatile sig_atomic_t stops_held = 0;
volatile sig_atomic_t stop_waiting = 0;

// Signals whose default action ends the program, but for SIGKILL, which
// nothing catches, and SIGPIPE and SIGXFSZ, which are ignored. The real-time
// signals end it too; they are added by number.
// clang-format off
constexpr int deadly_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM,
    SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// clang-format on
constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};

// Each signal's action before ours, and whether ours is in.
struct sigaction previous[NSIG];
bool ours[NSIG];
std::terminate_handler previous_terminate = nullptr;

// A stack for the handlers, so that a fault from an overflowing stack still
// puts the terminal back.
alignas(16) char handler_stack[64 * 1024];
bool our_stack = false;

// The leave sequence on the output, as far as it goes without waiting. A
// terminal that has stopped taking output gets its unsent output thrown
// away, to make room.
void write_leave_sequence() {
  const int fd = state.out_fd;
  const char* p = state.leave;
  int left = state.leave_size;
  if (fd < 0 || !p) return;
  bool flushed = false;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
    if (n > 0) {
      p += n;
      left -= static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !flushed) {
      tcflush(fd, TCOFLUSH);
      flushed = true;
      continue;
    }
    return;
  }
}

// Screen, keyboard modes, unread input and the output's flags, as they were;
// nothing while the terminal is the shell's.
void put_back() {
  if (!state.holding) return;
  const int saved_errno = errno;
  write_leave_sequence();
  const int tty = state.tty_fd;
  if (tty >= 0) {
    tcsetattr(tty, TCSANOW, &state.saved);
    // What was typed or pasted into the monitor is not for the shell.
    tcflush(tty, TCIFLUSH);
  }
  const int flags = state.shared_flags;
  if (flags >= 0) fcntl(state.out_fd, F_SETFL, flags);
  errno = saved_errno;
}

void put_back_once() {
  if (state.put_back_for_good) return;
  state.put_back_for_good = 1;
  put_back();
}

void set_action(int sig, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigfillset(&sa.sa_mask);  // no other handler runs inside this one
  sa.sa_flags = flags;
  sigaction(sig, &sa, old);
}

void on_deadly_signal(int sig) {
  put_back_once();
  // Delivered with its default action as soon as this handler returns.
  set_action(sig, SIG_DFL, 0, nullptr);
  raise(sig);
}

void on_stop_signal(int) {
  if (stops_held) {
    stop_waiting = 1;
    return;
  }
  const int saved_errno = errno;
  put_back();
  state.holding = 0;
  struct sigaction mine {};
  set_action(SIGTSTP, SIG_DFL, 0, &mine);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until the shell continues us
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  // Continued in the foreground (fg) or in the background (bg): the program
  // takes the terminal back when it looks, and only in the foreground.
  continued = 1;
  errno = saved_errno;
}

void on_stop_request(int sig) {
  if (stop_requested != 0) {
    on_deadly_signal(sig);
    return;
  }
  stop_requested = sig;
}

void on_continue(int) { continued = 1; }
void on_resize(int) { resized = 1; }

[[noreturn]] void on_terminate() {
  put_back_once();
  // The standard handler says why, then aborts; SIGABRT finds the terminal
  // already put back.
  if (previous_terminate) previous_terminate();
  std::abort();
}

// Ours instead of sig's action, unless it was set to be ignored.
void take_over(int sig, void (*handler)(int), int flags) {
  if (sig <= 0 || sig >= NSIG || ours[sig]) return;
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
  set_action(sig, handler, flags, &previous[sig]);
  ours[sig] = true;
}

}  // namespace

void set_modes(int tty_fd, const termios& saved) {
  state.tty_fd = -1;
  state.saved = saved;
  state.tty_fd = tty_fd;
}

void set_holding(bool holding) { state.holding = holding ? 1 : 0; }
bool holding() { return state.holding != 0; }

void hold_stops() {
  stops_held = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void release_stops() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  stops_held = 0;
  if (!stop_waiting) return;
  stop_waiting = 0;
  raise(SIGTSTP);  // the handler, this time with nothing in the way
}

void set_output(int out_fd, int shared_flags) {
  state.shared_flags = -1;
  state.out_fd = out_fd;
  state.shared_flags = shared_flags;
}

void set_leave_sequence(std::string_view leave) {
  state.leave = nullptr;
  state.leave_size = static_cast<sig_atomic_t>(leave.size());
  state.leave = leave.empty() ? nullptr : leave.data();
}

void clear() {
  state.leave = nullptr;
  state.tty_fd = -1;
  state.shared_flags = -1;
  state.out_fd = -1;
}

void install() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ss{};
    ss.ss_sp = handler_stack;
    ss.ss_size = sizeof handler_stack;
    our_stack = sigaltstack(&ss, nullptr) == 0;
  }
  for (int sig : deadly_signals) take_over(sig, on_deadly_signal, SA_ONSTACK);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take_over(sig, on_deadly_signal, SA_ONSTACK);
  take_over(SIGTSTP, on_stop_signal, SA_RESTART);
  // No SA_RESTART: a write that a stop cut into comes back to the program,
  // which looks whose the terminal is before it writes again.
  take_over(SIGCONT, on_continue, 0);
  take_over(SIGWINCH, on_resize, SA_RESTART);
  for (int sig : ignored_signals) {
    if (ours[sig]) continue;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(sig, &ignore, &previous[sig]);
    ours[sig] = true;
  }
  previous_terminate = std::set_terminate(on_terminate);
}

void uninstall() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!ours[sig]) continue;
    sigaction(sig, &previous[sig], nullptr);
    ours[sig] = false;
  }
  std::set_terminate(previous_terminate);
  previous_terminate = nullptr;
  if (our_stack) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    our_stack = false;
  }
  state.put_back_for_good = 0;
  state.holding = 1;
  stops_held = 0;
  stop_waiting = 0;
}

void catch_stop_requests() {
  for (int sig : {SIGHUP, SIGINT, SIGTERM})
    if (ours[sig]) set_action(sig, on_stop_request, SA_ONSTACK, nullptr);
}

int stop_signal() { return stop_requested; }

bool take_resized() {
  if (!resized) return false;
  resized = 0;
  return true;
}

bool take_continued() {
  if (!continued) return false;
  continued = 0;
  return true;
}

bool continue_waiting() { return continued != 0; }

bool interrupted() { return resized || continued; }

}  // namespace terminal_signals
