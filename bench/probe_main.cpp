// nodewatch_probe: measures the real nodewatch binary from outside, on a
// pseudo-terminal of 80x25 over a four-node board in a temporary directory
// with a caller on every node, and prints its figures as markdown table rows.
//
//   nodewatch_probe startup BINARY RUNS     time from exec to the first frame
//   nodewatch_probe run BINARY SECONDS      bytes on the wire, CPU, peak memory
//   nodewatch_probe trace BINARY SECONDS    system calls per pass, under strace
//   nodewatch_probe floor SECONDS           CPU of the sleeps and writes alone
//   nodewatch_probe art BINARY RUNS         the first frame over 8 MiB screen files
//   nodewatch_probe config BINARY RUNS      peak memory over hostile sysop.cfg files
//   nodewatch_probe events BINARY SECONDS   a steady pass with and without events
//                                           and their hook, under strace
//   nodewatch_probe latency BINARY CHANGES  from a semaphore change to the hook's start
//   nodewatch_probe storm BINARY SECONDS    bytes and CPU under storms of SIGWINCH and SIGCONT
//   nodewatch_probe callers BINARY RUNS     start-up with a caller log of 100 MiB and
//                                           with none; peak memory with --log and
//                                           --status-file
//   nodewatch_probe callers-trace BINARY SECONDS
//                                           a steady pass with and without --log and
//                                           --status-file, under strace
//   nodewatch_probe watch BINARY SECONDS    at 4, 32 and 250 nodes, inotify and --poll:
//                                           CPU and system calls of a steady pass
//                                           against the stand-in, peak memory
//   nodewatch_probe watch-latency BINARY CHANGES
//                                           the same six: from a change to its event
//   nodewatch_probe stalled-reader BINARY RUNS
//                                           headless, --events=- on a full pipe:
//                                           from SIGTERM to the end
//   nodewatch_probe slow-disk BINARY SECONDS
//                                           spinner turns with syncs of 2 s and
//                                           without, a caller every second
//   nodewatch_probe lasting-failure BINARY 0
//                                           memory after 150 and 1,500 failed
//                                           events lines, and the lines told
//   nodewatch_probe list BINARY RUNS        250 nodes on the list, scrolled through on
//                                           80x25 and 200x60: peak memory, Page Down's
//                                           time to the screen; four nodes beside them
//   nodewatch_probe builds RUNS TREE...    fresh make build of each source tree, on
//                                           all cores and on two, and make demo's first
//                                           frame from a fresh clone of each, in turn
//                                           (bench/build-times)
//   nodewatch_probe mqtt BINARY SECONDS     a steady pass with and without --mqtt (a
//                                           real mosquitto), what reaches the broker,
//                                           CPU of every thread, peak memory
//   nodewatch_probe remote BINARY CHANGES   two boards published to a real mosquitto
//                                           (--mqtt): from a semaphore change on one
//                                           to the change on the --remote screen
// Each probe lives in a file of its own; bench/probes.h lists them.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/probes.h"

namespace {

int runs_of(double n) { return std::max(1, static_cast<int>(n)); }

// Each mode, the binary and its number of runs or seconds.
struct Mode {
  const char* name;
  int (*probe)(const std::string& binary, double n);
};
constexpr Mode modes[] = {
    {"startup", [](const std::string& b, double n) { return probe::startup(b, runs_of(n)); }},
    {"run", [](const std::string& b, double n) { return probe::run(b, n); }},
    {"trace", [](const std::string& b, double n) { return probe::trace(b, n); }},
    {"art", [](const std::string& b, double n) { return probe::art(b, runs_of(n)); }},
    {"config", [](const std::string& b, double n) { return probe::config(b, runs_of(n)); }},
    {"events", [](const std::string& b, double n) { return probe::events(b, n); }},
    {"latency", [](const std::string& b, double n) { return probe::latency(b, runs_of(n)); }},
    {"storm", [](const std::string& b, double n) { return probe::storm(b, n); }},
    {"callers", [](const std::string& b, double n) { return probe::callers(b, runs_of(n)); }},
    {"callers-trace", [](const std::string& b, double n) { return probe::callers_trace(b, n); }},
    {"watch", [](const std::string& b, double n) { return probe::watch(b, n); }},
    {"watch-latency",
     [](const std::string& b, double n) { return probe::watch_latency(b, runs_of(n)); }},
    {"stalled-reader",
     [](const std::string& b, double n) { return probe::stalled_reader(b, runs_of(n)); }},
    {"slow-disk", [](const std::string& b, double n) { return probe::slow_disk(b, n); }},
    {"lasting-failure", [](const std::string& b, double) { return probe::lasting_failure(b); }},
    {"list", [](const std::string& b, double n) { return probe::list(b, runs_of(n)); }},
    {"mqtt", [](const std::string& b, double n) { return probe::mqtt(b, n); }},
    {"remote", [](const std::string& b, double n) { return probe::remote(b, runs_of(n)); }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--standin") == 0) return probe::standin();
  char self[PATH_MAX];
  if (argc == 3 && std::strcmp(argv[1], "floor") == 0 && realpath("/proc/self/exe", self)) {
    const int status = probe::standin_run(self, std::atof(argv[2]));
    std::printf("%s", figure_rows(false).c_str());
    return status;
  }
  if (argc >= 4 && std::strcmp(argv[1], "builds") == 0) {
    const int status = probe::builds({argv + 3, argv + argc}, runs_of(std::atof(argv[2])));
    std::printf("%s", figure_rows(false).c_str());
    return status;
  }
  const Mode* mode = nullptr;
  for (const Mode& m : modes)
    if (argc == 4 && std::strcmp(argv[1], m.name) == 0) mode = &m;
  if (!mode) {
    std::string names;
    for (const Mode& m : modes) names += std::string(names.empty() ? "" : "|") + m.name;
    std::fprintf(stderr, "usage: %s %s BINARY RUNS|SECONDS\n       %s floor SECONDS\n", argv[0],
                 names.c_str(), argv[0]);
    return 2;
  }
  char resolved[PATH_MAX];
  if (!realpath(argv[2], resolved)) {
    std::perror(argv[2]);
    return 2;
  }
  const int status = mode->probe(resolved, std::atof(argv[3]));
  std::printf("%s", figure_rows(false).c_str());
  return status;
}
