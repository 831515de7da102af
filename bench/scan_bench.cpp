// The file work of one status scan of four nodes: how long it takes and which
// system calls it makes, with every semaphore absent, every one present,
// every node in use (busy present, ready absent, as in a steady pass) and
// every one present under an upper-case name. The system calls are counted by
// running this program again under strace, with one scan per case between
// two marker calls that the trace shows.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "bench/bench_board.h"
#include "bench/bench_parts.h"
#include "bench/figures.h"
#include "bench/strace_log.h"
#include "console/console.h"
#include "nodes/scan.h"

extern char** environ;

namespace {

struct Case {
  const char* name;
  char state;
  bool upper;
};
const Case cases[] = {
    {"all absent", '-', false},
    {"all present", 'B', false},
    {"all in use (busy only)", 'b', false},
    {"upper-case present", 'B', true},
};

constexpr const char marker[] = "nodewatch-bench:";

void mark(const std::string& what) {
  const std::string text = marker + what;
  // A write to no descriptor: it fails, and strace shows its text.
  if (::write(-1, text.data(), text.size()) >= 0) std::abort();
}

// The monitor's scan and its labels.
void scan(Board& board, Console& console) {
  read_states(board);
  draw_status_labels(board, console);
}

void bm_scan(benchmark::State& state, const Case& c) {
  BenchBoard files;
  files.set_all(c.state, c.upper);
  ScopedCwd cwd(files.path());
  Board board = start_board();
  Console console;
  for (auto _ : state) scan(board, console);
}

// The calls of each case, between its markers.
std::map<int, Calls> read_trace(const std::string& path) {
  std::map<int, Calls> calls;
  std::ifstream in(path);
  std::string line;
  int current = -1;
  while (std::getline(in, line)) {
    const std::string call = strace_call(line);
    const std::size_t m = call.find(marker);
    if (m != std::string::npos) {
      const std::string what = call.substr(m + std::strlen(marker));
      current = what.rfind("begin:", 0) == 0 ? std::atoi(what.c_str() + 6) : -1;
      continue;
    }
    if (current >= 0 && !call.empty()) calls[current].add(call);
  }
  return calls;
}

}  // namespace

int trace_scan() {
  for (const Case& c : cases) {
    BenchBoard files;
    files.set_all(c.state, c.upper);
    ScopedCwd cwd(files.path());
    Board board = start_board();
    Console console;
    scan(board, console);  // a first scan, so the next is like every later pass
    mark("begin:" + std::to_string(&c - cases));
    scan(board, console);
    mark("end");
  }
  return 0;
}

void count_scan_figures() {
  const std::string strace = find_strace();
  char exe[PATH_MAX] = {};
  const ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (strace.empty() || len <= 0) {
    add_figure("System calls of one read_states", "not counted: strace is not installed");
    return;
  }
  TempDir dir;
  const std::string trace = dir / "trace";
  std::vector<std::string> args = {strace, "-f", "-qq", "-o", trace, exe, "--trace-scan"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, strace.c_str(), nullptr, nullptr, argv.data(), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    add_figure("System calls of one read_states", "not counted: strace failed");
    return;
  }
  const std::map<int, Calls> calls = read_trace(trace);
  for (const Case& c : cases) {
    const auto it = calls.find(static_cast<int>(&c - cases));
    add_figure(std::string("System calls of one read_states, 4 nodes, ") + c.name,
               it == calls.end() ? "0" : it->second.text());
  }
}

void register_scan_benchmarks() {
  for (const Case& c : cases)
    benchmark::RegisterBenchmark((std::string("read_states, 4 nodes, ") + c.name).c_str(), bm_scan,
                                 c)
        ->Unit(benchmark::kNanosecond);
}
