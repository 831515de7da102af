// Probes of the outputs when what they write to fails them: a reader that
// never reads (how soon SIGTERM ends the run), a disk whose syncs take two
// seconds (how often the spinner turns meanwhile, against a fast disk), and
// a failure that lasts (the memory after 1,500 of them).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "bench/probe_kit.h"
#include "bench/probes.h"
#include "layout/screen_map.h"

namespace probe {

namespace {

using namespace std::chrono_literals;

// A program started with its standard output on out_fd (or a file when
// out_fd < 0), standard error to err_path, and an optional file-size limit.
pid_t spawn(const std::vector<std::string>& argv, const std::string& cwd, int out_fd,
            const std::string& err_path, rlim_t size_limit = RLIM_INFINITY) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  const int in = ::open("/dev/null", O_RDONLY);
  dup2(in, 0);
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out_fd >= 0 ? out_fd : err, 1);
  dup2(err, 2);
  setsid();
  if (size_limit != RLIM_INFINITY) {
    const rlimit limit{size_limit, size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (chdir(cwd.c_str()) != 0) _exit(126);
  execv(cargs[0], cargs.data());
  _exit(127);
}

// Waits for pid's end, up to timeout; its exit status, or -1.
int wait_for(pid_t pid, std::chrono::milliseconds timeout) {
  const auto give_up = Clock::now() + timeout;
  int status = 0;
  while (Clock::now() < give_up) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(1ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

bool wait_for_file(const std::string& path, std::chrono::milliseconds timeout) {
  const auto give_up = Clock::now() + timeout;
  while (Clock::now() < give_up) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = -1;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

// A number in the status file at "outputs"."events"."failed", or -1.
long events_failed(const std::string& status_path) {
  const std::string text = read_file(status_path);
  const std::size_t at = text.find("\"events\":{\"dropped\":");
  if (at == std::string::npos) return -1;
  const std::size_t failed = text.find("\"failed\":", at);
  return failed == std::string::npos ? -1 : std::atol(text.c_str() + failed + 9);
}

}  // namespace

// Whether the status file at path says the monitor has stopped.
bool says_stopped(const std::string& path) {
  return read_file(path).find("\"running\":false") != std::string::npos;
}

std::string median_and_most(const std::vector<double>& ms) {
  return fixed(median(ms), 1) + " ms median, " +
         fixed(*std::max_element(ms.begin(), ms.end()), 1) + " ms at most";
}

// --events=- on a pipe that is full and never read, headless; runs times:
// the time from SIGTERM to the stop taken (the status file's document says
// it stopped, written before the outputs are given their time to finish),
// and to the end of the run.
int stalled_reader(const std::string& binary, int runs) {
  std::vector<double> ms, taken_ms;
  int unended = 0;
  for (int run = 0; run < runs; ++run) {
    BenchBoard board;
    board.callers();
    board.set_all('b');
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return 1;
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(ends[1], block.data(), block.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    const std::string status = board.path() + "/status.json";
    const pid_t pid = spawn({binary, "--headless", "--events=-", "--status-file=" + status, "4"},
                            board.path(), ends[1], board.path() + "/err");
    wait_for_file(status, 10s);
    board.set(1, 'r');  // more lines for the stalled pipe
    std::this_thread::sleep_for(2500ms);
    const auto sent = Clock::now();
    kill(pid, SIGTERM);
    const auto give_up = sent + 10s;
    while (!says_stopped(status) && Clock::now() < give_up) std::this_thread::sleep_for(1ms);
    if (says_stopped(status))
      taken_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    const int st = wait_for(pid, 10s);
    if (st < 0)
      ++unended;
    else
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    close(ends[0]);
    close(ends[1]);
  }
  add_figure("Headless, --events=- on a full pipe never read: SIGTERM to the stop taken (" +
                 std::to_string(taken_ms.size()) + " of " + std::to_string(runs) + " runs)",
             taken_ms.empty() ? "never" : median_and_most(taken_ms), "at once");
  std::string value = ms.empty() ? "never" : median_and_most(ms);
  if (unended > 0) value += "; " + std::to_string(unended) + " runs NOT ENDED in 10 s";
  add_figure("Headless, --events=- on a full pipe never read: SIGTERM to the end (" +
                 std::to_string(runs) + " runs)",
             value, "within a pass (2 s)");
  return 0;
}

// The monitor with --log, --status-file and --events, node 1's caller
// coming or going every second, for seconds: how many times the spinner
// turns with each sync taking two seconds (the slow-disk stand-in), and on
// the disk as it is.
int slow_disk(const std::string& binary, double seconds) {
  const std::string shim = SLOW_SYNC_SHIM;
  int turns[2] = {0, 0};
  for (int slow = 0; slow < 2; ++slow) {
    BenchBoard board;
    board.callers();
    board.set(1, 'r');
    if (slow) {
      setenv("LD_PRELOAD", shim.c_str(), 1);
      setenv("NODEWATCH_SYNC_DELAY_MS", "2000", 1);
    }
    Terminal t({binary, "--log=" + board.path() + "/callers.log",
                "--status-file=" + board.path() + "/status.json",
                "--events=" + board.path() + "/events.jsonl", "1"},
               board.path());
    unsetenv("LD_PRELOAD");
    unsetenv("NODEWATCH_SYNC_DELAY_MS");
    t.read_until(t.now_ms() + 3000);
    char32_t last = t.screen.cell(spinner_at.x, spinner_at.y).ch;
    const double start = t.now_ms(), end = start + seconds * 1000;
    double next_change = start;
    bool on = true;
    while (t.now_ms() < end) {
      if (t.now_ms() >= next_change) {
        board.set(1, on ? 'b' : 'r');
        on = !on;
        next_change += 1000;
      }
      t.read_until(std::min(end, next_change), [&] {
        const char32_t now = t.screen.cell(spinner_at.x, spinner_at.y).ch;
        if (now == last) return false;
        last = now;
        ++turns[slow];
        return true;
      });
    }
    quit(t);
  }
  add_figure("Spinner turns in " + fixed(seconds, 0) +
                 " s, a caller every second, --log, --status-file and --events: syncs of 2 s / "
                 "the disk as it is",
             std::to_string(turns[1]) + " / " + std::to_string(turns[0]), "the same");
  return 0;
}

// Headless, the events file at the file-size limit, so that every line
// fails (EFBIG) while the board churns: the memory after 150 and after 1,500
// failures, and the lines told on standard error.
int lasting_failure(const std::string& binary) {
  BenchBoard board;
  board.callers();
  board.set_all('r');
  constexpr rlim_t limit = 1 << 20;
  const std::string events = board.path() + "/events.jsonl", status = board.path() + "/status.json",
                    err = board.path() + "/err";
  write_file(events, std::string(limit - 1, 'x') + "\n");
  const pid_t pid =
      spawn({binary, "--headless", "--events=" + events, "--status-file=" + status, "4"},
            board.path(), -1, err, limit);
  wait_for_file(status, 10s);
  long at_150 = -1, at_1500 = -1;
  const auto give_up = Clock::now() + 600s;
  for (int k = 0; Clock::now() < give_up; ++k) {
    board.set(1 + k % 4, k / 4 % 2 ? 'r' : 'b');
    std::this_thread::sleep_for(25ms);
    if (k % 20 != 0) continue;
    const long failed = events_failed(status);
    if (at_150 < 0 && failed >= 150) at_150 = rss_kib(pid);
    if (failed >= 1500) {
      at_1500 = rss_kib(pid);
      break;
    }
  }
  std::this_thread::sleep_for(2500ms);
  const long failed = events_failed(status);
  const std::string told = read_file(err);
  const long lines = static_cast<long>(std::count(told.begin(), told.end(), '\n'));
  kill(pid, SIGTERM);
  wait_for(pid, 10s);
  if (at_1500 < 0) {
    add_figure("Headless, every events line failing: memory after 1,500 failures",
               "not reached in 10 minutes (" + std::to_string(failed) + " failures)");
    return 0;
  }
  add_figure("Headless, every events line failing (EFBIG): RSS after 150 / 1,500 failures",
             with_commas(static_cast<std::uint64_t>(at_150)) + " / " +
                 with_commas(static_cast<std::uint64_t>(at_1500)) + " KiB",
             "flat");
  add_figure("  and the lines on standard error after " +
                 with_commas(static_cast<std::uint64_t>(failed)) + " failures",
             std::to_string(lines), "1: the problem told once");
  return 0;
}

}  // namespace probe
