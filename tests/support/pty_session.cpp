#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

// The environment of the test, then the terminal libvterm is (TERM, a UTF-8
// locale, no COLORTERM, none of the variables by which a terminal names
// itself, no NOTIFY_SOCKET), then the session's own entries; a later entry replaces an earlier
// one of the same name.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  auto put = [&](const std::string& entry) {
    const std::size_t eq = entry.find('=');
    const std::string_view name(entry.data(), eq == std::string::npos ? entry.size() : eq + 1);
    for (std::string& e : env) {
      if (std::string_view(e).substr(0, name.size()) == name) {
        e = entry;
        return;
      }
    }
    env.push_back(entry);
  };
  for (char** e = environ; *e; ++e) put(*e);
  put("TERM=xterm-256color");
  put("LC_ALL=C.UTF-8");
  put("COLORTERM=");
  // Nor a service manager to tell (NOTIFY_SOCKET), unless a test sets its own.
  for (const char* name :
       {"MLTERM=", "VTE_VERSION=", "KONSOLE_VERSION=", "TERM_PROGRAM=", "NOTIFY_SOCKET="})
    put(name);
  for (const std::string& e : extra) put(e);
  return env;
}

void write_fully(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The job the session leader waits for, and passes a hang-up on to.
volatile pid_t leader_job = -1;
void leader_on_hangup(int) {
  if (leader_job > 0) kill(-leader_job, SIGHUP);
}

int status_code(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

}  // namespace

PtySession::PtySession(const PtyOptions& o) : screen_(o.columns, o.rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(o.columns);
  ws.ws_row = static_cast<unsigned short>(o.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
    throw std::runtime_error("openpty failed");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  tcgetattr(slave_, &initial_modes_);
  initial_status_flags_ = fcntl(slave_, F_GETFL);

  // Everything the child needs is made before fork: after it, only plain
  // system calls.
  std::vector<std::string> env_strings = merged_environment(o.env);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings{o.program};
  for (const std::string& a : o.args) arg_strings.push_back(a);
  std::vector<char*> argv;
  for (std::string& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int in_pipe[2] = {-1, -1};
  if (o.stdin_pipe) {
    if (pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    stdin_write_ = in_pipe[1];
  }
  int go[2] = {-1, -1};      // leader to program: you are in the foreground
  int report[2] = {-1, -1};  // leader to us: the program's pid
  int order[2] = {-1, -1};   // us to leader: what the shell does next
  int done[2] = {-1, -1};    // leader to us: done
  if (o.job_control && (pipe2(go, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0 ||
                        pipe2(order, O_CLOEXEC) != 0 || pipe2(done, O_CLOEXEC) != 0))
    throw std::runtime_error("pipe failed");
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : o.blocked_signals) sigaddset(&blocked, sig);

  const char* stdin_path = o.stdin_path.empty() ? nullptr : o.stdin_path.c_str();
  const char* stdout_path = o.stdout_path.empty() ? nullptr : o.stdout_path.c_str();
  const char* stderr_path = o.stderr_path.empty() ? nullptr : o.stderr_path.c_str();
  const std::function<bool()>& before_exec = o.before_exec;
  const char* cwd = o.cwd.c_str();
  const int slave = slave_;
  auto exec_program = [&]() {
    if (in_pipe[0] >= 0) {
      dup2(in_pipe[0], 0);
    } else if (stdin_path) {
      const int in = ::open(stdin_path, O_RDONLY);
      dup2(in >= 0 ? in : slave, 0);
    } else {
      dup2(slave, 0);
    }
    if (stdout_path) {
      const int out = ::open(stdout_path, O_WRONLY | O_NOCTTY);
      if (out < 0) _exit(126);
      dup2(out, 1);
      if (out != 1) ::close(out);
    } else {
      dup2(slave, 1);
    }
    const int err = stderr_path ? ::open(stderr_path, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
    dup2(err >= 0 ? err : slave, 2);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    if (chdir(cwd) != 0) _exit(126);
    if (before_exec && !before_exec()) _exit(124);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  };

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    if (!o.job_control) exec_program();
    const pid_t job = fork();
    if (job < 0) _exit(125);
    if (job == 0) {
      setpgid(0, 0);
      char b;
      while (::read(go[0], &b, 1) < 0 && errno == EINTR) {
      }
      exec_program();
    }
    // The session leader, as a shell: it hands the terminal to the job,
    // passes a hang-up on, does what the test orders (takes the terminal
    // back, bg, fg), and ends as the job ended.
    setpgid(job, job);
    tcsetpgrp(slave, job);
    leader_job = job;
    struct sigaction sa {};
    sa.sa_handler = leader_on_hangup;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);
    // As a shell, it may set the terminal's foreground from the background.
    ::signal(SIGTTOU, SIG_IGN);
    write_fully(go[1], "g", 1);
    write_fully(report[1], &job, sizeof job);
    // Holding the master would keep the line up after the test hangs up.
    ::close(master_);
    ::close(slave);
    if (stdin_write_ >= 0) ::close(stdin_write_);
    ::close(order[1]);
    ::close(done[0]);
    int st = 0;
    for (;;) {
      const pid_t r = waitpid(job, &st, WNOHANG);
      if (r == job) break;
      if (r < 0 && errno != EINTR) _exit(125);
      pollfd p{order[0], POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char what = 0;
      if (::read(order[0], &what, 1) != 1) {
        poll(nullptr, 0, 20);  // the test has gone: only wait for the job
        continue;
      }
      const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (what == 's' && tty >= 0) tcsetpgrp(tty, getpgrp());
      if (what == 'f' && tty >= 0) tcsetpgrp(tty, job);
      if (what == 'f' || what == 'b') kill(-job, SIGCONT);
      if (tty >= 0) ::close(tty);
      write_fully(done[1], "d", 1);
    }
    _exit(status_code(st));
  }

  if (in_pipe[0] >= 0) ::close(in_pipe[0]);
  program_pid_ = pid_;
  if (o.job_control) {
    ::close(go[0]);
    ::close(go[1]);
    ::close(report[1]);
    pid_t job = -1;
    ssize_t n;
    while ((n = ::read(report[0], &job, sizeof job)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    ::close(order[0]);
    ::close(done[1]);
    shell_order_ = order[1];
    shell_done_ = done[0];
    if (n != static_cast<ssize_t>(sizeof job)) throw std::runtime_error("no job started");
    program_pid_ = job;
  }
}

PtySession::~PtySession() {
  if (running()) {
    kill(program_pid_, SIGKILL);
    if (wait_exit(5s) < 0) {
      kill(pid_, SIGKILL);
      wait_exit(5s);
    }
  }
  // Whatever is left of the program's process group ends with the session:
  // a program traced by strace goes on, detached, once strace has ended, and
  // a headless one never notices that its terminal is gone.
  if (program_pid_ > 0) kill(-program_pid_, SIGKILL);
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  if (stdin_write_ >= 0) ::close(stdin_write_);
  if (shell_order_ >= 0) ::close(shell_order_);
  if (shell_done_ >= 0) ::close(shell_done_);
}

void PtySession::order_shell(char what) {
  if (shell_order_ < 0) throw std::logic_error("no shell without job_control");
  write_fully(shell_order_, &what, 1);
  char d;
  while (::read(shell_done_, &d, 1) < 0 && errno == EINTR) {
  }
}

void PtySession::shell_takes_terminal() { order_shell('s'); }
void PtySession::continue_in_background() { order_shell('b'); }
void PtySession::continue_in_foreground() { order_shell('f'); }

int PtySession::shared_status_flags() const { return fcntl(slave_, F_GETFL); }

std::size_t PtySession::unread_input() const {
  int n = 0;
  return slave_ >= 0 && ioctl(slave_, FIONREAD, &n) == 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t PtySession::unread_output() const {
  int n = 0;
  return master_ >= 0 && ioctl(master_, FIONREAD, &n) == 0 ? static_cast<std::size_t>(n) : 0;
}

long PtySession::wakeups() const {
  std::ifstream status("/proc/" + std::to_string(program_pid_) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
  return -1;
}

void PtySession::send(std::string_view keys) {
  while (!keys.empty() && master_ >= 0) {
    const ssize_t n = ::write(master_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtySession::send_stdin(std::string_view bytes) {
  if (stdin_write_ >= 0) write_fully(stdin_write_, bytes.data(), bytes.size());
}

void PtySession::close_stdin() {
  if (stdin_write_ >= 0) ::close(stdin_write_);
  stdin_write_ = -1;
}

bool PtySession::read_some(int timeout_ms) {
  if (master_ < 0) {
    if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[8192];
  const ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) {
    // EIO once the program and its leader have closed the terminal: wait as
    // asked instead of spinning.
    if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    return false;
  }
  output_.append(buf, static_cast<std::size_t>(n));
  screen_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  if (after_read_) after_read_();
  return true;
}

void PtySession::drain() {
  while (read_some(0)) {
  }
}

bool PtySession::wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    drain();
    if (pred()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    read_some(static_cast<int>(std::min<long>(left.count(), 50)));
  }
}

bool PtySession::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) {
  return wait_until([&] { return screen_.contains(text); }, timeout);
}

bool PtySession::wait_for_text_at(int x, int y, std::string_view text,
                                  std::chrono::milliseconds timeout) {
  const int len = static_cast<int>(utf8_length(text));
  return wait_until([&] { return screen_.text(x, y, len) == text; }, timeout);
}

void PtySession::pump(std::chrono::milliseconds duration) {
  wait_until([] { return false; }, duration);
}

bool PtySession::read_all_written(std::chrono::milliseconds timeout) {
  // An operating system command no terminal acts on; the terminal may be
  // full, so it goes in as the bytes ahead of it are read.
  static constexpr std::string_view mark = "\x1b]7777;pty-session-mark\x07";
  char name[256];
  if (slave_ < 0 || ttyname_r(slave_, name, sizeof name) != 0) return false;
  const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const std::size_t from = output_.size();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string_view left = mark;
  while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
    const ssize_t n = ::write(fd, left.data(), left.size());
    if (n > 0) {
      left.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      break;
    } else {
      drain();
      read_some(10);
    }
  }
  ::close(fd);
  if (!left.empty()) return false;
  const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return wait_until([&] { return output_.find(mark, from) != std::string::npos; },
                    std::max(rest, 0ms));
}

bool PtySession::running() {
  if (status_ >= 0 || pid_ <= 0) return false;
  int st = 0;
  rusage usage{};
  const pid_t r = wait4(pid_, &st, WNOHANG, &usage);
  if (r == pid_) {
    status_ = status_code(st);
    // The session leader's figures include the job it waited for.
    cpu_time_ = std::chrono::milliseconds((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                                          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000);
    return false;
  }
  return r == 0;
}

bool PtySession::stopped() const {
  std::ifstream stat("/proc/" + std::to_string(program_pid_) + "/stat");
  std::stringstream text;
  text << stat.rdbuf();
  const std::string s = text.str();
  const std::size_t close = s.rfind(')');
  return close != std::string::npos && close + 2 < s.size() && s[close + 2] == 'T';
}

int PtySession::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    drain();
    read_some(10);
  }
  drain();
  return status_;
}

void PtySession::signal(int sig) const {
  if (program_pid_ > 0) kill(program_pid_, sig);
}

// The program leads its group: the session's (setsid) or, with job
// control, the job's own.
void PtySession::signal_group(int sig) const {
  if (program_pid_ > 0) kill(-program_pid_, sig);
}

void PtySession::close_master() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  // The parent's slave would keep the line up; hang up means no one holds it.
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

void PtySession::resize(int columns, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &ws);
  screen_.resize(columns, rows);
}

termios PtySession::slave_modes() const {
  termios t{};
  tcgetattr(slave_ >= 0 ? slave_ : master_, &t);
  return t;
}

bool same_terminal_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
