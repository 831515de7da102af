#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

PtySession::PtySession(const PtyOptions& o) : screen_(o.columns, o.rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(o.columns);
  ws.ws_row = static_cast<unsigned short>(o.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
    throw std::runtime_error("openpty failed");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  env_strings.emplace_back("TERM=xterm-256color");
  for (const std::string& e : o.env) env_strings.push_back(e);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings{o.program};
  for (const std::string& a : o.args) arg_strings.push_back(a);
  std::vector<char*> argv;
  for (std::string& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    if (!o.stderr_path.empty()) {
      const int err = ::open(o.stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(err >= 0 ? err : slave_, 2);
    } else {
      dup2(slave_, 2);
    }
    if (chdir(o.cwd.c_str()) != 0) _exit(126);
    execve(o.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

PtySession::~PtySession() {
  if (running()) {
    kill(pid_, SIGKILL);
    wait_exit(5s);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

void PtySession::send(std::string_view keys) {
  while (!keys.empty() && master_ >= 0) {
    const ssize_t n = ::write(master_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PtySession::read_some(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[8192];
  const ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  output_.append(buf, static_cast<std::size_t>(n));
  screen_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  return true;
}

bool PtySession::wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    while (read_some(0)) {
    }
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

void PtySession::pump(std::chrono::milliseconds duration) {
  wait_until([] { return false; }, duration);
}

bool PtySession::running() {
  if (status_ >= 0 || pid_ <= 0) return false;
  int st = 0;
  const pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return r == 0;
}

int PtySession::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    while (read_some(0)) {
    }
    read_some(10);
  }
  while (read_some(0)) {
  }
  return status_;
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
