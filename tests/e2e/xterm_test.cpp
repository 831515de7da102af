// The monitor in a real xterm (Debian's, under a virtual X server) with
// LANG=C, as a user with no UTF-8 locale has it: such an xterm takes bytes
// 0x80-0x9F as controls and answers some of them, so a glyph sent as UTF-8
// would make it reply and the replies would end the monitor. Labelled
// "xterm" (ctest -LE xterm leaves it out); skipped where Xvfb or xterm is
// missing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/board.h"

namespace {

// A child process of ours, killed and reaped when it goes out of scope.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& cwd = ".", int display_fd = -1) {
    std::vector<char*> args, envp;
    std::vector<std::string> a = argv, e = env;
    for (std::string& s : a) args.push_back(s.data());
    args.push_back(nullptr);
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      if (display_fd >= 0) dup2(display_fd, 3);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(100ms);
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

bool process_alive(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  // A zombie has ended: its state in /proc is Z.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// How often a process has gone to sleep and woken again, or -1 once it has
// gone.
long wakeups(pid_t pid) {
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("voluntary_ctxt_switches:");
  return at == std::string::npos ? -1 : std::stol(status.substr(at + 24));
}

TEST(Xterm, RunsWithLangC) {
  if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xterm", X_OK) != 0)
    GTEST_SKIP() << "needs Debian's xvfb and xterm";
  E2eBoard b;
  b.set(1, 'r');
  b.set(2, 'b');
  b.door_file(2, door("JOHN", "SMITH", "SPRINGFIELD, IL", "100", "45"));

  // Xvfb picks a free display and writes its number to descriptor 3.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  Child xvfb(
      {"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
      {"PATH=/usr/bin:/bin"}, ".", pipe_fds[1]);
  close(pipe_fds[1]);
  std::string display;
  char ch;
  while (read(pipe_fds[0], &ch, 1) == 1 && ch != '\n') display += ch;
  close(pipe_fds[0]);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";

  const std::string pid_file = b.dir / "nodewatch.pid";
  Child xterm({"/usr/bin/xterm", "-geometry", "80x25", "-e", "/bin/sh", "-c",
               "echo $$ > '" + pid_file + "'; exec '" NODEWATCH_BINARY "' 4"},
              {"PATH=/usr/bin:/bin", "HOME=" + b.dir.path(), "DISPLAY=:" + display, "LANG=C"},
              b.dir.path());
  pid_t monitor = 0;
  for (int i = 0; i < 100 && monitor == 0; ++i) {
    std::this_thread::sleep_for(100ms);
    const std::string text = read_file(pid_file);
    if (!text.empty() && text.back() == '\n') monitor = std::stoi(text);
  }
  ASSERT_GT(monitor, 0) << "xterm did not start the monitor";
  // Five passes of four pauses each, or the monitor's end.
  const long from = wakeups(monitor);
  for (int i = 0; i < 200 && process_alive(monitor) && wakeups(monitor) < from + 20; ++i)
    std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(process_alive(monitor)) << "the monitor ended by itself";
  EXPECT_GE(wakeups(monitor), from + 20) << "the monitor did not go on";
  EXPECT_TRUE(xterm.running());
  kill(monitor, SIGTERM);
}

}  // namespace
