#include "terminal/terminal_device.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "terminal/terminal_signals.h"

namespace {

// A terminal that says it has room and then takes nothing is left alone for
// this long, so that waiting on it does not spin.
constexpr int output_rest_ms = 10;

void nap_ms(int ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  nanosleep(&ts, nullptr);
}

// The shorter of two waits in milliseconds, where -1 is no limit.
int shorter(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

TerminalDevice::TerminalDevice(int in_fd, int out_fd, TerminalEncoding encoding, int stall_limit_ms)
    : in_(in_fd), out_(out_fd), renderer_(encoding), output_(out_fd, stall_limit_ms) {
  in_tty_ = isatty(in_) == 1;
  out_tty_ = isatty(out_) == 1;
  // Raw keyboard from the start, so a key typed while the screen is being
  // drawn is already waiting and no message's keystroke is echoed.
  if (in_tty_ && tcgetattr(in_, &saved_) == 0) {
    raw_ = saved_;
    raw_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw_.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw_.c_cc[VMIN] = 1;
    raw_.c_cc[VTIME] = 0;
    modes_changed_ = true;
    terminal_signals::set_modes(in_, saved_);
  }
  terminal_signals::set_output(output_.fd(), output_.shared_flags());
  terminal_signals::set_holding(true);
  terminal_signals::install();
  if (modes_changed_) tcsetattr(in_, TCSANOW, &raw_);
  query_size();
}

TerminalDevice::~TerminalDevice() { finish(); }

void TerminalDevice::query_size() {
  winsize ws{};
  if (out_tty_ && ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    size_ = {ws.ws_col, ws.ws_row};
  else
    size_ = {};
  renderer_.set_size(size_.columns, size_.rows);
}

void TerminalDevice::start_monitor() {
  monitor_ = true;
  terminal_signals::set_leave_sequence(Renderer::leave_sequence);
  repaint_ = true;
}

bool TerminalDevice::in_foreground() const {
  const int tty = in_tty_ ? in_ : out_tty_ ? out_ : -1;
  if (tty < 0) return true;
  // Not our controlling terminal (or none at all): no job control to follow.
  const pid_t foreground = tcgetpgrp(tty);
  return foreground < 0 || foreground == getpgrp();
}

void TerminalDevice::take_terminal_back() {
  // A Ctrl-Z in the middle would find the terminal half taken: it waits.
  sigset_t stop;
  sigset_t before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, &before);
  const bool was_away = !terminal_signals::holding();
  terminal_signals::set_holding(true);
  if (modes_changed_) tcsetattr(in_, TCSANOW, &raw_);
  output_.take_back(was_away);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  repaint_ = monitor_;
}

bool TerminalDevice::hold_terminal() {
  const bool continued = terminal_signals::take_continued();
  const bool holding = terminal_signals::holding();
  if (holding && !continued) return true;
  // After a stop, or continued after one we did not see (SIGSTOP), or a
  // stray SIGCONT: the terminal is ours only as its foreground job, and the
  // shell may have had it meanwhile.
  if (!in_foreground()) {
    if (holding) {
      // Stopped and sent to the background unseen: the shell's now, as it is.
      terminal_signals::set_holding(false);
      output_.give_back();
    }
    return false;
  }
  take_terminal_back();
  return true;
}

void TerminalDevice::present(TextScreen& screen) {
  if (finished_ || failed()) return;
  last_screen_ = &screen;
  if (!monitor_) start_monitor();
  if (!hold_terminal()) return;  // in the background: nothing is drawn
  // Another size repaints everything (the renderer sees it is another);
  // the same size repaints nothing.
  if (terminal_signals::take_resized()) query_size();
  last_present_ms_ = monotonic_ms();
  send_frame(screen, last_present_ms_);
}

void TerminalDevice::send_frame(TextScreen& screen, std::int64_t now_ms) {
  // The renderer's picture of the terminal counts every byte queued as
  // shown; while the terminal is behind, what changed waits for the next
  // frame after it has caught up.
  if (output_.pending()) write_queued();
  if (output_.pending()) return;
  if (repaint_) {
    frame_.append(Renderer::enter_sequence);
    renderer_.invalidate();
    repaint_ = false;
  }
  renderer_.render(screen, frame_, now_ms);
  if (screen.take_beeps() > 0) frame_ += '\a';
  send(frame_);
  frame_.clear();
}

void TerminalDevice::send(std::string_view bytes) {
  output_.queue(bytes);
  write_queued();
}

bool TerminalDevice::write_queued() {
  terminal_signals::hold_stops();
  // Continued after a stop we did not see (SIGSTOP), the terminal may be
  // the shell's: the next look (hold_terminal) settles it. Nothing holds
  // such a stop off, and one that falls between this look and the write
  // still lets the write through.
  const bool ours = terminal_signals::holding() && !terminal_signals::continue_waiting();
  const bool took = ours && output_.write_some();
  terminal_signals::release_stops();
  return took;
}

void TerminalDevice::write_message(std::string_view text) {
  if (text.empty() || failed()) return;
  send(text);
  message_open_ = text.back() != '\n';
}

TerminalDevice::Woken TerminalDevice::wait(bool for_input, int timeout_ms, int wake_fd) {
  const std::int64_t start = monotonic_ms();
  std::int64_t output_rests_until = 0;
  // The clock is read once a round: the first round's is start.
  for (bool first = true;; first = false) {
    // Output waits while the terminal is the shell's, and does not stall;
    // continued after a stop we did not see, it waits for the next look.
    const bool writing =
        terminal_signals::holding() && !terminal_signals::continue_waiting() && output_.pending();
    if (writing && output_.check_stall()) return Woken::failed;
    const std::int64_t now = first ? start : monotonic_ms();
    int wait_ms = -1;
    if (timeout_ms >= 0)
      wait_ms = static_cast<int>(std::max<std::int64_t>(0, timeout_ms - (now - start)));
    const bool watch_output = writing && now >= output_rests_until;
    if (writing) {
      wait_ms = shorter(wait_ms, output_.ms_until_give_up());
      if (!watch_output) wait_ms = shorter(wait_ms, static_cast<int>(output_rests_until - now));
    }
    pollfd fds[3];
    nfds_t n = 0;
    if (for_input) fds[n++] = pollfd{in_, POLLIN, 0};
    const nfds_t wake_at = n;
    if (wake_fd >= 0) fds[n++] = pollfd{wake_fd, POLLIN, 0};
    if (watch_output) fds[n++] = pollfd{output_.fd(), POLLOUT, 0};
    int ready = 0;
    if (n > 0) {
      ready = ::poll(fds, n, wait_ms);
    } else if (wait_ms > 0) {
      timespec ts{static_cast<time_t>(wait_ms / 1000), static_cast<long>(wait_ms % 1000) * 1000000};
      ready = nanosleep(&ts, nullptr);
    }
    if (ready < 0) {
      if (errno == EINTR) return Woken::interrupted;
      nap_ms(output_rest_ms);  // cannot happen with valid descriptors; never spin
    }
    if (ready > 0 && watch_output && fds[n - 1].revents) {
      if (!write_queued() && output_.pending())
        output_rests_until = monotonic_ms() + output_rest_ms;
      if (output_.failed()) return Woken::failed;
    }
    if (ready > 0 && for_input && fds[0].revents) return Woken::input;
    if (ready > 0 && wake_fd >= 0 && fds[wake_at].revents) return Woken::wake_fd;
    if (timeout_ms >= 0 && monotonic_ms() - start >= timeout_ms) return Woken::timeout;
  }
}

bool TerminalDevice::fill_input(int timeout_ms) {
  const Woken woken = wait(true, timeout_ms);
  if (woken == Woken::timeout) return false;
  if (woken != Woken::input) return true;  // let the caller look again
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
  if (failed() || input_ended_ || keys_.has_key()) return true;
  // In the background the keyboard is the shell's: reading it would stop us.
  if (!hold_terminal()) return false;
  fill_input(0);
  // A sequence begun gets the escape timeout to end: it may be a key, a
  // lone Escape, or a terminal's reply, which is no key.
  while (keys_.partial() && !failed() && !input_ended_)
    if (!fill_input(escape_timeout_ms)) keys_.flush();
  return failed() || input_ended_ || keys_.has_key();
}

Keystroke TerminalDevice::read_keystroke() {
  const auto popped = [this] {
    const int ch = keys_.pop();
    return Keystroke{ch, keys_.popped_name()};
  };
  for (;;) {
    if (keys_.has_key()) return popped();
    // A stop asked for by signal ends the wait as the end of input would.
    if (terminal_signals::stop_signal() != 0) return {};
    if (failed() || input_ended_) {
      keys_.flush();
      return keys_.has_key() ? popped() : Keystroke{};
    }
    if (!hold_terminal()) {
      wait(false, background_look_ms);
      continue;
    }
    // A resize or a resume shows while we wait for the key, paced.
    int until_present = -1;
    if (monitor_ && last_screen_ && (repaint_ || terminal_signals::interrupted())) {
      const std::int64_t left = last_present_ms_ + repaint_gap_ms - monotonic_ms();
      if (left <= 0) {
        present(*last_screen_);
        continue;
      }
      until_present = static_cast<int>(left);
    }
    const bool partial = keys_.partial();
    const int timeout = shorter(partial ? escape_timeout_ms : -1, until_present);
    const std::int64_t began = monotonic_ms();
    if (!fill_input(timeout) && partial && monotonic_ms() - began >= escape_timeout_ms)
      keys_.flush();
  }
}

void TerminalDevice::sleep_ms(int ms) { sleep_until_readable(ms, -1); }

bool TerminalDevice::sleep_until_readable(int ms, int fd) {
  const std::int64_t start = monotonic_ms();
  for (bool first = true;; first = false) {
    if (terminal_signals::stop_signal() != 0) return false;
    const std::int64_t left = first ? ms : ms - (monotonic_ms() - start);
    // A clock that jumps back must not stretch the pause.
    if (left <= 0 || left > ms) return false;
    // Keys looked for, when they end pauses: only once the terminal is ours.
    const bool for_keys = keys_end_pauses_ && terminal_signals::holding();
    if (for_keys && keys_.has_key()) return true;
    const Woken woken = wait(for_keys, static_cast<int>(left), fd);
    if (woken == Woken::wake_fd) return true;
    if (woken == Woken::input) {
      if (key_waiting()) return true;
      continue;
    }
    if (woken != Woken::interrupted) return false;
    // Back in the foreground after a stop, the screen comes back at once; a
    // resize waits for the next present.
    if (!terminal_signals::holding() && monitor_ && last_screen_) present(*last_screen_);
  }
}

ClockReading TerminalDevice::clock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const time_t t = ts.tv_sec;
  // Asked several times a pass: the time of day is worked out once a second.
  if (clock_known_ && clock_.epoch_seconds == static_cast<std::int64_t>(t)) return clock_;
  tm local{};
  localtime_r(&t, &local);
  clock_ = {static_cast<std::int64_t>(t), local.tm_hour, local.tm_min, local.tm_sec};
  clock_known_ = true;
  return clock_;
}

void TerminalDevice::drain() {
  while (output_.pending() && !output_.check_stall()) {
    pollfd p{output_.fd(), POLLOUT, 0};
    const int ready = ::poll(&p, 1, output_.ms_until_give_up());
    if (ready > 0 && !output_.write_some() && output_.pending()) nap_ms(output_rest_ms);
  }
}

void TerminalDevice::finish() {
  if (finished_) return;
  // Left in the background after a stop, the terminal is the shell's, as
  // the stop left it: nothing of it is ours to put back.
  const bool holding = terminal_signals::holding();
  // The last screen and the sequence that undoes the set-up, or the end of
  // an open message line, so the shell's prompt starts on a line of its own.
  if (holding && monitor_) {
    drain();
    renderer_.hold_blink();
    if (last_screen_ && !failed()) send_frame(*last_screen_, monotonic_ms());
    output_.send(Renderer::leave_sequence);
  } else if (holding && message_open_ && out_tty_) {
    output_.send("\n");
  }
  if (holding) drain();
  // Given up on, the terminal may still take the sequence that puts it back.
  if (holding && monitor_ && failed()) output_.last_words(Renderer::leave_sequence);
  finished_ = true;
  terminal_signals::set_leave_sequence({});
  if (holding && modes_changed_) {
    tcsetattr(in_, TCSANOW, &saved_);
    // What was typed or pasted into the monitor and never read is not for
    // the shell that reads the terminal next.
    tcflush(in_, TCIFLUSH);
  }
  terminal_signals::clear();
  output_.close();
  if (failed()) {
    const std::string line = std::string("nodewatch: cannot write to the terminal: ") +
                             std::strerror(output_.error()) + "\n";
    write_without_waiting(STDERR_FILENO, line);
  }
  terminal_signals::uninstall();
}
