#include "outputs/hook_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "outputs/hook_environment.h"
#include "sessions/json_text.h"

namespace {

// A descriptor of ours, closed at the end of its scope.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// fd moved above the standard descriptors, so that setting up the child's
// 0, 1 and 2 never overwrites one it still needs (nodewatch may have been
// started with some of them closed).
int above_standard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

std::string failed(const char* what, int error) {
  return std::string("cannot run the event command: ") + what + ": " + std::strerror(error);
}

// The command's standard input: a pipe already holding the whole line and
// closed for writing, so that the command reads the line and then its end,
// and we never wait on it or get SIGPIPE from it.
std::optional<std::string> input_holding(const std::string& text, OwnedFd& read_end) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return failed("pipe", errno);
  read_end.reset(above_standard(ends[0]));
  OwnedFd write_end(above_standard(ends[1]));
  if (read_end.get() < 0 || write_end.get() < 0) return failed("pipe", errno);
  const int capacity = fcntl(write_end.get(), F_GETPIPE_SZ);
  if (capacity >= 0 && static_cast<std::size_t>(capacity) < text.size())
    fcntl(write_end.get(), F_SETPIPE_SZ, static_cast<int>(text.size()));
  fcntl(write_end.get(), F_SETFL, O_NONBLOCK);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(write_end.get(), text.data() + done, text.size() - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      return failed("the event's line does not fit its pipe", n < 0 ? errno : EAGAIN);
  }
  return std::nullopt;
}

// posix_spawn's attributes and file actions, undone at the end of scope.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A descriptor that turns readable when the child ends (Linux 5.3 and
// later), or -1. Called through syscall(), as not every C library declares it.
int pidfd_of(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

HookRunner::HookRunner(HookSettings settings) : settings_(std::move(settings)) {}

HookRunner::HookRunner(HookRunner&& other) noexcept
    : settings_(std::move(other.settings_)),
      waiting_(std::move(other.waiting_)),
      running_(std::exchange(other.running_, std::nullopt)),
      dropped_pending_(other.dropped_pending_),
      dropped_total_(other.dropped_total_) {}

HookRunner::~HookRunner() {
  if (running_) kill_and_reap();
}

void HookRunner::add(const Event& event) {
  if (settings_.queue_limit == 0) {
    ++dropped_pending_;
    ++dropped_total_;
    return;
  }
  if (waiting_.size() >= settings_.queue_limit) {
    waiting_.pop_front();
    ++dropped_pending_;
    ++dropped_total_;
  }
  waiting_.push_back(event);
}

int HookRunner::wake_fd() const { return running_ ? running_->pidfd : -1; }

bool HookRunner::reap() {
  int status = 0;
  pid_t done;
  do {
    done = waitpid(running_->pid, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  // ECHILD: someone else reaped it (a SIGCHLD set to SIG_IGN); it is gone.
  if (done == 0) return false;
  if (running_->pidfd >= 0) ::close(running_->pidfd);
  running_.reset();
  return true;
}

void HookRunner::enforce_time_limit(Clock::time_point now) {
  Running& r = *running_;
  // The command is not yet reaped, so its process group cannot be anyone
  // else's.
  if (!r.terminated) {
    if (now - r.started >= settings_.time_limit) {
      kill(-r.pid, SIGTERM);
      r.terminated = now;
    }
  } else if (!r.killed && now - *r.terminated >= settings_.kill_after) {
    kill(-r.pid, SIGKILL);
    r.killed = true;
  }
}

void HookRunner::kill_and_reap() {
  kill(-running_->pid, SIGKILL);
  int status = 0;
  while (waitpid(running_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (running_->pidfd >= 0) ::close(running_->pidfd);
  running_.reset();
}

std::optional<std::string> HookRunner::service(Clock::time_point now) {
  if (running_ && !reap()) {
    enforce_time_limit(now);
    return std::nullopt;
  }
  std::optional<std::string> problem;
  while (!running_ && !waiting_.empty()) {
    Event event = std::move(waiting_.front());
    waiting_.pop_front();
    if (auto why = start(std::move(event), now)) {
      ++dropped_total_;
      problem = std::move(why);
    }
  }
  return problem;
}

std::optional<std::string> HookRunner::start(Event event, Clock::time_point now) {
  event.dropped = dropped_pending_;
  dropped_pending_ = 0;
  const std::string line = event_line(event);

  OwnedFd input;
  if (auto why = input_holding(line + "\n", input)) return why;
  OwnedFd null_output;
  int output = settings_.output_fd;
  if (output < 0) {
    null_output.reset(above_standard(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
    if (null_output.get() < 0) return failed("/dev/null", errno);
    output = null_output.get();
  }

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, input.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, output, STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  // Its own session: no controlling terminal, and a process group of its
  // own to end at the time limit. Every signal as by default and none
  // blocked, whatever nodewatch does with them.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> env = hook_environment(event, line, settings_.environment);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string shell = "/bin/sh", dash_c = "-c", command = settings_.command;
  char* argv[] = {shell.data(), dash_c.data(), command.data(), nullptr};

  pid_t pid = -1;
  const int error =
      posix_spawn(&pid, shell.c_str(), &setup.actions, &setup.attr, argv, envp.data());
  if (error != 0) return failed("/bin/sh", error);
  running_ = Running{pid, pidfd_of(pid), now, std::nullopt, false};
  return std::nullopt;
}

std::vector<std::string> HookRunner::finish(std::chrono::milliseconds budget) {
  std::vector<std::string> problems;
  const Clock::time_point deadline = settings_.clock() + budget;
  for (;;) {
    const Clock::time_point now = settings_.clock();
    if (auto why = service(now)) problems.push_back(std::move(*why));
    if (idle()) break;
    if (now >= deadline) {
      if (running_) kill_and_reap();
      dropped_total_ += waiting_.size();
      waiting_.clear();
      break;
    }
    // Until the command ends, or a little while, then look again (the
    // command's own time limit still holds).
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    const int wait_ms = static_cast<int>(std::clamp<long>(left.count(), 1, 50));
    pollfd wake{wake_fd(), POLLIN, 0};
    if (wake.fd >= 0)
      poll(&wake, 1, wait_ms);
    else
      poll(nullptr, 0, std::min(wait_ms, 10));
  }
  return problems;
}
