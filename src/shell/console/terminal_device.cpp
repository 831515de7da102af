/*
 * Runs the console on a real terminal: raw keys go through the decoder, screens through the
 * renderer, and the terminal's modes are put back by finish or by a signal handler. Handlers
 * cannot reach the object, so they share file-scope state with it, which allows for one live
 * device at a time. They leave flags that present acts on, and waits for a key or a pause call
 * present again when a flag is set. After a failed write or the end of input, read_key hands out
 * what is left and then returns -1.
 */
#include "shell/console/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

// What a signal handler needs to put the terminal back. Only plain values set
// before the handlers are installed, read with async-signal-safe calls.
struct RestoreState {
  termios saved{};
  termios raw{};
  int tty_fd = -1;  // -1: modes were not changed
  int out_fd = -1;
  volatile sig_atomic_t monitor = 0;  // the leave sequence is due
};
RestoreState restore;

volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

// previous_fatal runs parallel to this list, and finish relies on the same order to put the old
// handlers back.
constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_fatal[std::size(fatal_signals)];
struct sigaction previous_tstp, previous_cont, previous_winch, previous_pipe;

void write_from_handler(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A handler cannot wait for a blocked terminal, so an error other than an interruption gives
    // up.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void put_terminal_back() {
  if (restore.monitor && restore.out_fd >= 0)
    write_from_handler(restore.out_fd, Renderer::leave_sequence);
  if (restore.tty_fd >= 0) tcsetattr(restore.tty_fd, TCSANOW, &restore.saved);
}

void on_fatal_signal(int sig) {
  put_terminal_back();
  // Without the default action, raise would lead back into this handler; with it, the parent sees
  // a process ended by that signal.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // delivered with its default action once this handler returns
}

void on_stop_signal(int) {
  // The interrupted code may be about to look at errno, which the calls below can change.
  const int saved_errno = errno;
  put_terminal_back();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // A signal is blocked while its own handler runs, so without this the raise would stay pending
  // and the process would not stop here.
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until the shell continues us
  // Blocked again before the handler goes back, so another stop request waits until this one has
  // returned.
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  if (restore.tty_fd >= 0) tcsetattr(restore.tty_fd, TCSANOW, &restore.raw);
  if (restore.monitor && restore.out_fd >= 0)
    write_from_handler(restore.out_fd, Renderer::enter_sequence);
  // The shell has probably written over the screen meanwhile, so the next present must repaint it
  // all.
  continued = 1;
  errno = saved_errno;
}

// Also covers a stop by SIGSTOP, which cannot be caught: the modes are then set again in present.
void on_continue(int) { continued = 1; }
void on_resize(int) { resized = 1; }

void install(int sig, void (*handler)(int), struct sigaction* previous) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // Interrupted reads and writes restart, but poll and nanosleep still return with EINTR, which is
  // how a waiting device comes to notice the flags.
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, previous);
}

std::int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

TerminalDevice::TerminalDevice(int in_fd, int out_fd, TerminalEncoding encoding)
    : in_(in_fd), out_(out_fd), renderer_(encoding) {
  in_tty_ = isatty(in_) == 1;
  out_tty_ = isatty(out_) == 1;
  restore.out_fd = out_;
  // Raw keyboard from the start, so a key typed while the screen is being
  // drawn is already waiting and no message's keystroke is echoed.
  if (in_tty_ && tcgetattr(in_, &restore.saved) == 0) {
    restore.raw = restore.saved;
    // ISIG is left alone, so Ctrl-C still raises SIGINT and goes through the handler that restores
    // the terminal.
    restore.raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    // Without ICRNL, Enter arrives as carriage return, 13; without IXON, Ctrl-S and Ctrl-Q are
    // keys.
    restore.raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    restore.raw.c_cc[VMIN] = 1;
    restore.raw.c_cc[VTIME] = 0;
    // Set last, since handlers take a valid descriptor to mean that both sets of modes are filled
    // in.
    restore.tty_fd = in_;
  }
  for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
    install(fatal_signals[i], on_fatal_signal, &previous_fatal[i]);
  install(SIGTSTP, on_stop_signal, &previous_tstp);
  install(SIGCONT, on_continue, &previous_cont);
  install(SIGWINCH, on_resize, &previous_winch);
  // A closed pipe is a write error like any other, not a reason to die.
  install(SIGPIPE, SIG_IGN, &previous_pipe);
  // Raw mode starts after the handlers are in place, so a signal in between finds what it needs to
  // undo it.
  if (restore.tty_fd >= 0) tcsetattr(restore.tty_fd, TCSANOW, &restore.raw);
  query_size();
}

TerminalDevice::~TerminalDevice() { finish(); }

void TerminalDevice::query_size() {
  winsize ws{};
  // Some terminals report a size of 0 by 0; those, and output that is no terminal, get the
  // standard screen size.
  if (out_tty_ && ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    renderer_.set_size(ws.ws_col, ws.ws_row);
  else
    renderer_.set_size(screen_columns, screen_rows);
}

void TerminalDevice::start_monitor() {
  monitor_ = true;
  out_buf_.assign(Renderer::enter_sequence);
  // Set before the sequence is written, so a signal in the middle of that write still sends the
  // leave sequence.
  restore.monitor = 1;
  renderer_.invalidate();
}

void TerminalDevice::handle_interruptions() {
  // A flag raised before the first present stays set until present clears it.
  if (!resized && !continued) return;
  if (last_screen_ && monitor_) present(*last_screen_);
}

void TerminalDevice::present(TextScreen& screen) {
  if (finished_) return;
  // Kept as a pointer for repaints during a wait, so the screen must live as long as the device is
  // waited on.
  last_screen_ = &screen;
  if (!monitor_) start_monitor();
  if (resized) {
    // Cleared before the size is asked for, so a resize that arrives meanwhile sets it again for
    // the next time.
    resized = 0;
    query_size();
    renderer_.invalidate();
  }
  if (continued) {
    continued = 0;
    if (restore.tty_fd >= 0) tcsetattr(restore.tty_fd, TCSANOW, &restore.raw);
    out_buf_.append(Renderer::enter_sequence);
    renderer_.invalidate();
  }
  renderer_.render(screen, out_buf_);
  // Several beeps since the last frame sound as one.
  if (screen.take_beeps() > 0) out_buf_ += '\a';
  if (!out_buf_.empty() && !gone_) {
    if (!write_all(out_buf_)) gone_ = true;
  }
  out_buf_.clear();
}

bool TerminalDevice::write_all(std::string_view bytes) {
  int stalls = 0;
  while (!bytes.empty()) {
    const ssize_t n = ::write(out_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      stalls = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A non-blocking terminal gets up to ten waits of a second each; progress starts the count
    // afresh, so a slow terminal is not given up.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && stalls < 10) {
      pollfd p{out_, POLLOUT, 0};
      ::poll(&p, 1, 1000);
      ++stalls;
      continue;
    }
    return false;
  }
  return true;
}

void TerminalDevice::write_message(std::string_view text) {
  if (text.empty() || gone_) return;
  if (!write_all(text)) gone_ = true;
  message_open_ = text.back() != '\n';
}

bool TerminalDevice::fill_input(int timeout_ms) {
  pollfd p{in_, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  if (r == 0) return false;
  if (r < 0) return errno == EINTR;  // interrupted: let the caller look again
  // A closed descriptor makes poll return at once each time, so it counts as the end of input or
  // read_key would spin.
  if (p.revents & POLLNVAL) {
    input_ended_ = true;
    return true;
  }
  unsigned char buf[256];
  const ssize_t n = ::read(in_, buf, sizeof buf);
  if (n > 0) {
    for (ssize_t i = 0; i < n; ++i) keys_.feed(buf[i]);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    input_ended_ = true;  // end of input, or the terminal hung up
  }
  return true;
}

bool TerminalDevice::key_waiting() {
  // The end counts as a waiting key, so that a polling caller goes on to read_key and learns of it
  // there.
  if (gone_ || input_ended_ || keys_.has_key()) return true;
  fill_input(0);
  // A sequence begun gets the escape timeout to end: it may be a key, a
  // lone Escape, or a terminal's reply, which is no key.
  while (keys_.partial() && !gone_ && !input_ended_)
    if (!fill_input(escape_timeout_ms)) keys_.flush();
  return gone_ || input_ended_ || keys_.has_key();
}

int TerminalDevice::read_key() {
  for (;;) {
    // Queued keys come before the end of input: Escape followed by a hang-up gives 27, and the
    // next call -1.
    if (keys_.has_key()) return keys_.pop();
    if (gone_ || input_ended_) {
      keys_.flush();
      return keys_.has_key() ? keys_.pop() : -1;
    }
    const bool partial = keys_.partial();
    // With no sequence begun the wait has no limit; otherwise silence for the escape timeout
    // completes the key.
    if (!fill_input(partial ? escape_timeout_ms : -1) && partial) keys_.flush();
    handle_interruptions();
  }
}

void TerminalDevice::sleep_ms(int ms) {
  const std::int64_t start = monotonic_ms();
  for (;;) {
    handle_interruptions();
    // Worked out anew after each interruption: a pause of 500 ms interrupted after 200 goes on for
    // 300.
    const std::int64_t left = ms - (monotonic_ms() - start);
    // A clock that jumps back must not stretch the pause.
    if (left <= 0 || left > ms) return;
    timespec ts{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
    if (nanosleep(&ts, nullptr) == 0) return;
  }
}

ClockReading TerminalDevice::clock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const time_t t = ts.tv_sec;
  tm local{};
  localtime_r(&t, &local);
  return {static_cast<std::int64_t>(t), local.tm_hour, local.tm_min, local.tm_sec};
}

void TerminalDevice::finish() {
  // The destructor calls this again after an explicit finish, and the second call must not touch
  // the terminal.
  if (finished_) return;
  finished_ = true;
  if (monitor_ && !gone_) {
    write_all(Renderer::leave_sequence);
  } else if (message_open_ && out_tty_ && !gone_) {
    write_all("\n");  // so the shell's prompt starts on a line of its own
  }
  // From here a signal no longer sends the leave sequence a second time.
  restore.monitor = 0;
  // TCSADRAIN lets the output already written reach the terminal before its modes change.
  if (restore.tty_fd >= 0) tcsetattr(restore.tty_fd, TCSADRAIN, &restore.saved);
  restore.tty_fd = -1;
  // The handlers go last, so a signal during the steps above still restores the terminal.
  for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
    sigaction(fatal_signals[i], &previous_fatal[i], nullptr);
  sigaction(SIGTSTP, &previous_tstp, nullptr);
  sigaction(SIGCONT, &previous_cont, nullptr);
  sigaction(SIGWINCH, &previous_winch, nullptr);
  sigaction(SIGPIPE, &previous_pipe, nullptr);
}
