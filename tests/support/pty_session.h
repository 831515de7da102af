#pragma once
// Runs a program on a pseudo-terminal, as a user's terminal would: what it
// writes goes through libvterm, keystrokes go in, and its exit status and the
// terminal's modes can be read after it has gone.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_screen.h"

using namespace std::chrono_literals;

struct PtyOptions {
  std::string program;
  std::vector<std::string> args;
  std::string cwd = ".";
  std::vector<std::string> env;  // extra NAME=VALUE entries
  int columns = 80;
  int rows = 25;
  std::string stderr_path;  // empty: the terminal
};

class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(std::string_view keys);
  // Reads what the program writes until pred holds or the time runs out.
  bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
  bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = 10s);
  // Reads for a while, whatever comes.
  void pump(std::chrono::milliseconds duration);

  // The exit status (128 + signal when killed), or -1 if still running.
  int wait_exit(std::chrono::milliseconds timeout = 10s);
  bool running();

  // Hangs up the terminal, as when an ssh link drops.
  void close_master();
  void resize(int columns, int rows);
  // The terminal's modes as the program left them.
  termios slave_modes() const;

  const VtermScreen& screen() const { return screen_; }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

 private:
  bool read_some(int timeout_ms);

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  VtermScreen screen_;
  std::string output_;
};
