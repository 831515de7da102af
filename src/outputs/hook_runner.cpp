#include "outputs/hook_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "outputs/hook_environment.h"
#include "sessions/event_words.h"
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
  int release() { return std::exchange(fd_, -1); }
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

// How long a first line of standard error is kept, and how many failures
// wait to be taken.
constexpr std::size_t first_error_kept = 200;
constexpr std::size_t failures_kept = 64;

int wait_status_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return (info.si_status & 0xff) << 8;
  return info.si_status & 0x7f;  // killed (or dumped) by a signal
}

std::string sigabbrev_or_number(int sig) {
  const char* name = sigabbrev_np(sig);
  return name ? std::string("SIG") + name : std::to_string(sig);
}

// A line of a command's standard error as it may be shown: control bytes
// as '?', so that it never moves a terminal or splits a journal line.
std::string printable_error(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}

// Whether a process of group, other than its leader, is still alive (an
// orphan the system has not reaped yet does not count).
bool group_has_others(pid_t group) {
  DIR* proc = opendir("/proc");
  if (!proc) return true;  // cannot tell: the group gets its SIGKILL in time
  bool found = false;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const std::string path = std::string("/proc/") + entry->d_name + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) continue;
    text[n] = '\0';
    const char* after_name = std::strrchr(text, ')');
    if (!after_name) continue;
    char state = 0;
    int parent = 0, process_group = 0;
    if (std::sscanf(after_name + 1, " %c %d %d", &state, &parent, &process_group) != 3) continue;
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (process_group == group && pid != group && state != 'Z') {
      found = true;
      break;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace

HookRunner::HookRunner(HookSettings settings) : settings_(std::move(settings)) {
  if (settings_.output_fd >= 0) error_out_ = NonblockingSink(settings_.output_fd);
}

std::string HookRunner::shown_command() const {
  return "'" +
         printable_error(settings_.shown_as.empty() ? settings_.command : settings_.shown_as) + "'";
}

HookRunner::HookRunner(HookRunner&& other) noexcept
    : failed_total_(other.failed_total_),
      failures_(std::move(other.failures_)),
      settings_(std::move(other.settings_)),
      waiting_(std::move(other.waiting_)),
      running_(std::exchange(other.running_, std::nullopt)),
      dropped_pending_(other.dropped_pending_),
      dropped_total_(other.dropped_total_),
      error_out_(std::move(other.error_out_)) {}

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

int HookRunner::wake_fd() const {
  return running_ && !running_->leader_ended ? running_->pidfd : -1;
}

int HookRunner::error_fd() const { return running_ ? running_->error_fd : -1; }

void HookRunner::read_errors() {
  Running& r = *running_;
  if (r.error_fd < 0) return;
  char buffer[4096];
  for (int reads = 0; reads < 16; ++reads) {
    const ssize_t n = ::read(r.error_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) {  // every writer has closed it
        ::close(r.error_fd);
        r.error_fd = -1;
      }
      return;
    }
    const std::string_view got(buffer, static_cast<std::size_t>(n));
    if (!r.first_line_done) {
      const std::size_t end = got.find('\n');
      r.first_error.append(got.substr(0, end));
      if (end != std::string_view::npos || r.first_error.size() >= first_error_kept) {
        r.first_line_done = true;
        if (r.first_error.size() > first_error_kept) r.first_error.resize(first_error_kept);
      }
    }
    // Passed on where the command's output goes, as far as it takes it
    // without waiting.
    if (error_out_.fd() >= 0) error_out_.write_some(got.data(), got.size());
  }
}

void HookRunner::tell_failure(int wait_status) {
  const Running& r = *running_;
  std::string how;
  if (r.ended_at_stop)
    how = "was still running at stop and was ended";
  else if (r.terminated)
    how = "was ended at its time limit of " +
          std::to_string(
              std::chrono::duration_cast<std::chrono::seconds>(settings_.time_limit).count()) +
          " s";
  else if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 0)
    how = "exited with status " + std::to_string(WEXITSTATUS(wait_status));
  else if (WIFSIGNALED(wait_status))
    how = "was killed by signal " + std::to_string(WTERMSIG(wait_status)) + " (" +
          sigabbrev_or_number(WTERMSIG(wait_status)) + ")";
  else
    return;
  ++failed_total_;
  std::string text = "the event command " + shown_command() + " (" + r.event_word + ") " + how;
  if (!r.first_error.empty()) text += ": " + printable_error(r.first_error);
  failures_.push_back(std::move(text));
  if (failures_.size() > failures_kept) failures_.erase(failures_.begin());
}

// The command's end, told when it failed; reaped is false for a child
// someone else reaped, whose status is not known.
void HookRunner::forget(int wait_status, bool reaped) {
  read_errors();
  if (reaped) tell_failure(wait_status);
  if (running_->pidfd >= 0) ::close(running_->pidfd);
  if (running_->error_fd >= 0) ::close(running_->error_fd);
  running_.reset();
}

bool HookRunner::reap(Clock::time_point now) {
  Running& r = *running_;
  read_errors();
  if (!r.leader_ended) {
    siginfo_t info{};
    // A command past its time limit is looked at without being reaped: its
    // group is not done with yet.
    const int flags = WEXITED | WNOHANG | (r.terminated ? WNOWAIT : 0);
    int rc;
    do rc = waitid(P_PID, static_cast<id_t>(r.pid), &info, flags);
    while (rc < 0 && errno == EINTR);
    // ECHILD: someone else reaped it (a SIGCHLD set to SIG_IGN); it is gone.
    if (rc < 0) {
      forget(0, false);
      return true;
    }
    if (info.si_pid == 0) return false;
    if (!r.terminated) {
      forget(wait_status_of(info), true);
      return true;
    }
    r.leader_ended = true;
  }
  // The shell is gone; the rest of its group gets SIGKILL when kill_after
  // has passed, and then the shell is reaped.
  if (!r.killed && group_has_others(r.pid) && now - *r.terminated < settings_.kill_after)
    return false;
  if (!r.killed) kill(-r.pid, SIGKILL);
  siginfo_t info{};
  int rc;
  do rc = waitid(P_PID, static_cast<id_t>(r.pid), &info, WEXITED);
  while (rc < 0 && errno == EINTR);
  forget(rc == 0 ? wait_status_of(info) : 0, rc == 0);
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
  siginfo_t info{};
  int rc;
  do rc = waitid(P_PID, static_cast<id_t>(running_->pid), &info, WEXITED);
  while (rc < 0 && errno == EINTR);
  running_->ended_at_stop = true;
  forget(rc == 0 ? wait_status_of(info) : 0, rc == 0);
}

std::optional<std::string> HookRunner::service(Clock::time_point now) {
  if (running_ && !reap(now)) {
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

  // Its standard error through a pipe of ours, for the first line of a
  // failure; what comes is passed on to output.
  int error_ends[2];
  if (pipe2(error_ends, O_CLOEXEC | O_NONBLOCK) != 0) return failed("pipe", errno);
  OwnedFd error_read(above_standard(error_ends[0]));
  OwnedFd error_write(above_standard(error_ends[1]));
  if (error_read.get() < 0 || error_write.get() < 0) return failed("pipe", errno);
  // The command's end blocks as usual; only ours does not wait.
  fcntl(error_write.get(), F_SETFL, 0);

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, input.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, error_write.get(), STDERR_FILENO);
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
  running_ = Running{};
  running_->pid = pid;
  running_->pidfd = pidfd_of(pid);
  running_->error_fd = error_read.release();
  running_->event_word = std::string(event_word(event.kind));
  running_->started = now;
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
