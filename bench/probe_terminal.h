#pragma once
// A program on a pseudo-terminal of its own, as the probes of the real
// binary run it: everything it writes is read as it comes, fed to a terminal
// emulator, and grouped into presents: one write each, half a second apart,
// so a pause of 100 ms ends one. A pass is four presents, one before each of
// the spinner's sleeps.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_screen.h"

namespace probe {

using Clock = std::chrono::steady_clock;

constexpr double present_gap_ms = 100;

struct Burst {
  double start_ms = 0;
  double end_ms = 0;
  std::size_t bytes = 0;
};

// A program on a pseudo-terminal, its output read and grouped into bursts.
class Terminal {
 public:
  Terminal(const std::vector<std::string>& argv, const std::string& cwd) {
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    start_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) {
      std::perror("forkpty");
      std::exit(2);
    }
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);  // UTF-8 glyphs, whatever the machine's locale
      unsetenv("COLORTERM");
      execv(cargs[0], cargs.data());
      _exit(127);
    }
  }

  ~Terminal() {
    if (status_ < 0) {
      kill(pid_, SIGKILL);
      wait_exit(5000);
    }
    if (master_ >= 0) close(master_);
  }

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  double now_ms() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
  }

  // Reads until the time (ms since the start) or until stop() holds.
  void read_until(double until_ms, const std::function<bool()>& stop = {}) {
    for (;;) {
      if (stop && stop()) return;
      const double left = until_ms - now_ms();
      if (left <= 0) return;
      read_some(static_cast<int>(std::min(left, 20.0)) + 1);
    }
  }

  void send(std::string_view keys) {
    if (::write(master_, keys.data(), keys.size()) < 0) std::perror("write");
  }

  // The terminal's size alone (the kernel signals the program when it
  // changes), without the emulator's.
  void set_size(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  void resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
    screen.resize(columns, rows);
  }

  // Waits for the program to end, reading all it writes; false on timeout.
  bool wait_exit(double timeout_ms) {
    const double deadline = now_ms() + timeout_ms;
    while (status_ < 0) {
      int st = 0;
      const pid_t r = wait4(pid_, &st, WNOHANG, &usage);
      if (r == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        break;
      }
      if (now_ms() > deadline) return false;
      read_some(10);
    }
    while (read_some(0)) {
    }
    return true;
  }

  // The time since the last byte came, or a large number before any came.
  double quiet_ms() const { return bursts.empty() ? 1e9 : now_ms() - bursts.back().end_ms; }

  pid_t pid() const { return pid_; }
  int status() const { return status_; }

  std::vector<Burst> bursts;
  std::string output;
  VtermScreen screen;
  rusage usage{};

 private:
  bool read_some(int timeout_ms) {
    if (hung_up_) {
      // Nothing more can come; wait as asked without spinning.
      if (timeout_ms > 0) usleep(static_cast<useconds_t>(timeout_ms) * 1000);
      return false;
    }
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[16384];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
      hung_up_ = true;  // every holder of the terminal's other side has gone
      return false;
    }
    const double t = now_ms();
    if (bursts.empty() || t - bursts.back().end_ms > present_gap_ms) bursts.push_back({t, t, 0});
    bursts.back().end_ms = t;
    bursts.back().bytes += static_cast<std::size_t>(n);
    output.append(buf, static_cast<std::size_t>(n));
    screen.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    return true;
  }

  Clock::time_point start_;
  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  bool hung_up_ = false;
};

}  // namespace probe
