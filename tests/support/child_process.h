#pragma once
// A program run in the background with no terminal, as a service runs: its
// standard input /dev/null, its output into files, in a session of its own.
// Killed, if still running, when the value goes.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct ChildOptions {
  std::vector<std::string> argv;  // the program first
  std::vector<std::string> env;   // all of its environment
  std::string cwd = ".";
  std::string stdout_path = "/dev/null";
  std::string stderr_path = "/dev/null";
};

class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  void signal(int sig) const;
  // The exit status (128 + the signal for one that killed it), or -1 when it
  // has not ended in time.
  int wait_exit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// The environment a test's program gets: PATH, TZ=UTC and the sanitizers'
// options, then extra.
std::vector<std::string> test_environment(std::vector<std::string> extra = {});
