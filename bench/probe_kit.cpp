#include "bench/probe_kit.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace probe {

NodesBoard::NodesBoard(int nodes, const std::function<std::string(int)>& door_of) : nodes_(nodes) {
  dir_.mkdir("sem");
  std::string config = "sem/\n";
  for (int k = 1; k <= nodes; ++k) {
    const std::string n = "n" + std::to_string(k);
    dir_.mkdir(n);
    config += n + "/\n";
    const std::string door = door_of(k);
    if (!door.empty()) dir_.write(n + "/dorinfo1.def", door);
    set(k, door.empty() ? 'r' : 'b');
  }
  for (int k = nodes + 1; k <= 4; ++k) config += "n1/\n";
  dir_.write("sysop.cfg", config);
}

void NodesBoard::set(int node, char state) const {
  const std::string k = std::to_string(node);
  dir_.write("sem/" + std::string(state == 'b' ? "rabusy." : "raready.") + k, "");
  dir_.remove("sem/" + std::string(state == 'b' ? "raready." : "rabusy.") + k);
}

// Nanoseconds the process has run on a CPU, or -1.
double cpu_ns(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  if (!(in >> ns)) return -1;
  return ns;
}

double seconds_of(const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

double realtime_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Quits the way a sysop does: q, then y at the prompt.
bool quit(Terminal& t) {
  t.send("q");
  t.read_until(t.now_ms() + 5000, [&] { return t.screen.contains("Are You Sure"); });
  t.send("y");
  return t.wait_exit(5000) && t.status() == 0;
}

// Reads for the given time and on to just after a present (so that what
// comes next is not taken for part of one). Returns the CPU time the program
// used per pass from pass 3 on, by its schedstat, in ms, or -1.
double read_steady(Terminal& t, double seconds) {
  double cpu_start = -1, cpu_start_at = 0;
  t.read_until(seconds * 1000, [&] {
    if (cpu_start < 0 && t.bursts.size() > steady_from) {
      cpu_start = cpu_ns(t.pid());
      cpu_start_at = static_cast<double>(t.bursts.size() - 1);
    }
    return false;
  });
  t.read_until(t.now_ms() + 1000,
               [&] { return t.quiet_ms() > 1.5 * present_gap_ms && t.quiet_ms() < 300; });
  const double cpu_end = cpu_ns(t.pid());
  if (cpu_start < 0 || cpu_end < 0) return -1;
  // The work of each present after the one that was under way at the start.
  const double passes = (static_cast<double>(t.bursts.size()) - 1 - cpu_start_at) / 4;
  return (cpu_end - cpu_start) / 1e6 / passes;
}

bool pass_begins(const std::string& call, bool watched) {
  if (watched)
    return call.rfind("read(", 0) == 0 && call.find("<anon_inode:inotify>") != std::string::npos;
  return call.find("\"sem/raready.1\"") != std::string::npos && call.rfind("newfstatat", 0) == 0;
}

bool watched_trace(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (pass_begins(strace_call(line), true)) return true;
  return false;
}

// The passes of binary run with args for seconds under strace (the program
// alone, not what it starts), split where each pass begins (pass_begins).
std::vector<TracedPass> traced_passes(const std::string& strace, const std::string& binary,
                                      std::vector<std::string> args, double seconds,
                                      const std::string& cwd) {
  TempDir out;
  const std::string file = out / "trace";
  {
    std::vector<std::string> argv = {strace, "-qq", "-y", "-o", file, binary};
    argv.insert(argv.end(), args.begin(), args.end());
    Terminal t(argv, cwd);
    t.read_until(seconds * 1000);
    quit(t);
  }
  return passes_of_trace(file);
}

std::vector<TracedPass> passes_of_trace(const std::string& file) {
  std::vector<TracedPass> passes(1);
  const bool watched = watched_trace(file);
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string call = strace_call(line);
    if (call.empty()) continue;
    if (pass_begins(call, watched)) passes.emplace_back();
    TracedPass& pass = passes.back();
    pass.calls.add(call);
    if (call.rfind("clone", 0) == 0 || call.rfind("vfork", 0) == 0) pass.spawned = true;
    // strace pads the result: "write(3, "\10-", 2)      = 2".
    const std::size_t result = call.rfind("= ");
    if (call.rfind("write(", 0) == 0 && result != std::string::npos)
      pass.written += std::atol(call.c_str() + result + 2);
  }
  return passes;
}

// The steady passes: from the third on, and after the last that started a
// process, without the last (cut short by the quit).
std::vector<TracedPass> steady_passes(const std::vector<TracedPass>& passes) {
  std::size_t from = 3;
  // The last pass, which the quit and its stop event's command cut short,
  // is never counted.
  for (std::size_t i = 0; i + 1 < passes.size(); ++i)
    if (passes[i].spawned) from = std::max(from, i + 1);
  if (passes.size() < from + 2) return {};
  return {passes.begin() + static_cast<std::ptrdiff_t>(from), passes.end() - 1};
}

// The calls by name, in a fixed order, for comparing two passes.
std::vector<std::pair<std::string, int>> sorted_calls(const Calls& c) {
  auto v = c.by_name;
  std::sort(v.begin(), v.end());
  return v;
}

// The pass of median system calls.
TracedPass median_of(std::vector<TracedPass> v) {
  std::sort(v.begin(), v.end(),
            [](const TracedPass& a, const TracedPass& b) { return a.calls.total < b.calls.total; });
  return v[v.size() / 2];
}

// Every steady pass of one run against every one of the other: the same
// calls by name and count in all of them.
bool same_calls_in_every_pass(const std::vector<TracedPass>& plain,
                              const std::vector<TracedPass>& with) {
  for (const TracedPass& x : plain)
    for (const TracedPass& y : with)
      if (sorted_calls(x.calls) != sorted_calls(y.calls)) return false;
  return true;
}

FirstFrame first_frame(const std::string& binary, const std::vector<std::string>& args,
                       const std::string& cwd) {
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), args.begin(), args.end());
  Terminal t(argv, cwd);
  t.read_until(t.now_ms() + 5000, [&] { return !t.bursts.empty() && t.quiet_ms() > 150; });
  FirstFrame f;
  if (!t.bursts.empty()) f.ms = t.bursts[0].end_ms;
  f.complete = t.screen.contains(" IN USE ") && t.screen.contains("Press 'q'");
  kill(t.pid(), SIGTERM);
  t.wait_exit(5000);
  f.peak_kib = t.usage.ru_maxrss;
  return f;
}

}  // namespace probe
