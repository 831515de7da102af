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
#include <utility>
#include <vector>

#include "tests/support/vterm_screen.h"

using namespace std::chrono_literals;

struct PtyOptions {
  std::string program;
  std::vector<std::string> args;
  std::string cwd = ".";
  std::vector<std::string> env;  // NAME=VALUE entries, replacing inherited ones
  int columns = 80;
  int rows = 25;
  std::string stderr_path;  // empty: the terminal
  // Standard input other than the terminal: a file opened for reading (for
  // instance /dev/null), or a pipe the test writes with send_stdin.
  std::string stdin_path;
  bool stdin_pipe = false;
  // Standard output other than the terminal: a file opened for writing (for
  // instance /dev/full, another terminal, or a FIFO the test reads). The
  // program does not start when it cannot be opened (status 126).
  std::string stdout_path;
  // Run the program as a shell runs a job: in a process group of its own,
  // the terminal's foreground group, under a session leader that stays
  // behind. Only then does Ctrl-Z really stop it (a stop signal sent to a
  // session leader's own group, an orphaned one, is discarded), and a hang-up
  // reaches it as a shell passes it on.
  bool job_control = false;
  // Signals blocked when the program starts (the mask survives exec).
  std::vector<int> blocked_signals;
  // Runs in the child just before exec, its standard descriptors and
  // directory set up (for instance to give up root); when it returns false
  // the program does not start (status 124). Only async-signal-safe calls.
  std::function<bool()> before_exec;
};

class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types keys on the terminal.
  void send(std::string_view keys);
  // Writes to the standard-input pipe (stdin_pipe), or closes it.
  void send_stdin(std::string_view bytes);
  void close_stdin();

  // Reads what the program writes until pred holds or the time runs out.
  bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
  bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = 10s);
  // Waits for text to show at column x, row y.
  bool wait_for_text_at(int x, int y, std::string_view text,
                        std::chrono::milliseconds timeout = 10s);
  // Reads for a while, whatever comes.
  void pump(std::chrono::milliseconds duration);
  // Calls look after each piece of output is fed to the screen, to see every
  // frame as it arrives (the program sends a frame in one write); none to
  // stop.
  void look_after_each_read(std::function<void()> look) { after_read_ = std::move(look); }
  // Reads all the program has written so far (once it is stopped, say): a
  // write is in the pseudo-terminal when it returns, but reaches this side
  // a little later. A mark written on the terminal behind it comes back
  // last. False when the mark did not come back in time.
  bool read_all_written(std::chrono::milliseconds timeout = 10s);

  // The exit status (128 + signal when killed), or -1 if still running.
  int wait_exit(std::chrono::milliseconds timeout = 10s);
  bool running();
  // Stopped by a stop signal (and not continued since).
  bool stopped() const;
  // User and system time the program used, once it has exited.
  std::chrono::milliseconds cpu_time() const { return cpu_time_; }

  // Sends sig to the program.
  void signal(int sig) const;
  // Sends sig to each process of the program's group: to a program run
  // under strace as well as to strace, which ignores it while it writes its
  // log to a file (-o), so that the traced program ends as it would alone
  // and strace with it.
  void signal_group(int sig) const;
  // What the shell does with its job (job_control only), each done when it
  // returns: takes the terminal's foreground for its own group, as a shell
  // does once its job has stopped; continues the job in the background
  // (bg); gives the job the foreground and continues it (fg).
  void shell_takes_terminal();
  void continue_in_background();
  void continue_in_foreground();
  // The file status flags (O_NONBLOCK…) of the terminal's open file
  // description that the program shares with its shell.
  int shared_status_flags() const;
  int initial_status_flags() const { return initial_status_flags_; }
  // Bytes typed on the terminal and not yet read by anyone.
  std::size_t unread_input() const;
  // Bytes the program wrote that are waiting to be read (as the kernel
  // counts them: at most a few KB however much is held up).
  std::size_t unread_output() const;
  // How often the program has gone to sleep and woken again: it grows with
  // every pause and wait, and stays put while the program is stopped.
  long wakeups() const;
  // Hangs up the terminal, as when an ssh link drops.
  void close_master();
  void resize(int columns, int rows);
  // The terminal's modes as the program left them, and as they were before
  // the program started.
  termios slave_modes() const;
  const termios& initial_modes() const { return initial_modes_; }

  const VtermScreen& screen() const { return screen_; }
  VtermScreen& screen() { return screen_; }
  // Every byte the program wrote to the terminal.
  const std::string& output() const { return output_; }
  pid_t pid() const { return program_pid_; }

 private:
  bool read_some(int timeout_ms);
  void drain();
  void order_shell(char what);

  int master_ = -1;
  int slave_ = -1;
  int stdin_write_ = -1;
  int shell_order_ = -1;    // job_control: orders to the session leader
  int shell_done_ = -1;     // and its answers
  pid_t pid_ = -1;          // our child: the program, or its session leader
  pid_t program_pid_ = -1;  // the program itself
  int status_ = -1;
  std::chrono::milliseconds cpu_time_{0};
  termios initial_modes_{};
  int initial_status_flags_ = -1;
  VtermScreen screen_;
  std::string output_;
  std::function<void()> after_read_;
};

// True when a and b agree in every flag and control character a program
// changes to get a raw keyboard.
bool same_terminal_modes(const termios& a, const termios& b);
