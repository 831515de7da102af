// The build measured from outside, side by side with an earlier version:
// a fresh `make build` of each of two source trees in turn, on all cores
// and on two, then `make demo` from a fresh clone of each, from the command
// to its first frame. bench/build-times makes the two trees.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/probe_kit.h"
#include "bench/probes.h"
#include "tests/support/temp_dir.h"

namespace probe {
namespace {

// Runs a shell command line, its output dropped; the seconds it took, or
// -1 when it failed.
double timed(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", (command + " >/dev/null 2>&1 </dev/null").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A fresh `make build` in tree: its build directory removed first.
double fresh_build(const std::string& tree, const std::string& cpus) {
  const std::string make = cpus.empty()
                               ? "make build"
                               : "taskset -c " + cpus + " make build JOBS=" +
                                     std::to_string(std::count(cpus.begin(), cpus.end(), ',') + 1);
  return timed("cd " + quoted(tree) + " && rm -rf build && " + make);
}

// `make demo` in a fresh clone of tree, on a pseudo-terminal: the seconds
// from the command to the monitor's first frame (its key hint on the
// screen), then quit as a sysop does. -1 when no frame came.
double demo_first_frame(const std::string& tree, const std::string& where) {
  if (timed("rm -rf " + quoted(where) + " && git clone -q " + quoted(tree) + " " + quoted(where)) <
      0)
    return -1;
  Terminal t({"/bin/sh", "-c", "exec make demo"}, where);
  t.read_until(t.now_ms() + 300000, [&] { return t.screen.contains("Press 'q'"); });
  const double seconds = t.screen.contains("Press 'q'") ? t.now_ms() / 1000 : -1;
  if (!quit(t)) kill(t.pid(), SIGTERM);
  t.wait_exit(10000);
  return seconds;
}

std::string spread(const std::vector<double>& v) {
  for (double x : v)
    if (x < 0) return "failed";
  return fixed(median(v), 1) + " s (" + fixed(*std::min_element(v.begin(), v.end()), 1) + " to " +
         fixed(*std::max_element(v.begin(), v.end()), 1) + ")";
}

}  // namespace

int builds(const std::vector<std::string>& trees, int runs) {
  const std::string cores = std::to_string(sysconf(_SC_NPROCESSORS_ONLN));
  struct Row {
    std::string what, target;
    std::vector<std::vector<double>> seconds;
  };
  std::vector<Row> rows = {
      {"Fresh `make build`, " + cores + " cores", "≤ 5 s", {}},
      {"Fresh `make build`, 2 cores (taskset -c 0,1)", "≤ 20 s", {}},
      {"`make demo` in a fresh clone, from the command to the first frame", "≤ 6 s", {}},
  };
  for (Row& r : rows) r.seconds.resize(trees.size());
  TempDir clones;
  for (int i = 0; i < runs; ++i) {
    std::fprintf(stderr, "== builds: run %d of %d\n", i + 1, runs);
    for (std::size_t k = 0; k < trees.size(); ++k)
      rows[0].seconds[k].push_back(fresh_build(trees[k], ""));
    for (std::size_t k = 0; k < trees.size(); ++k)
      rows[1].seconds[k].push_back(fresh_build(trees[k], "0,1"));
    for (std::size_t k = 0; k < trees.size(); ++k)
      rows[2].seconds[k].push_back(demo_first_frame(trees[k], clones / "demo"));
  }
  std::string names;
  for (const std::string& t : trees)
    names += (names.empty() ? "" : " / ") + t.substr(t.find_last_of('/') + 1);
  for (const Row& r : rows) {
    std::string values;
    for (const std::vector<double>& v : r.seconds)
      values += (values.empty() ? "" : " / ") + spread(v);
    add_figure(r.what + ", " + names + " (median of " + std::to_string(runs) + ", interleaved)",
               values, r.target);
  }
  return 0;
}

}  // namespace probe
