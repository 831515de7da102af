// Probes of the start: exec to the first frame, over our board and over
// screen files and sysop.cfg files made to cost.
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

#include "bench/figures.h"
#include "bench/probe_kit.h"
#include "bench/probes.h"
#include "tests/support/hostile_files.h"

namespace probe {

int startup(const std::string& binary, int runs) {
  Board board;
  std::vector<double> times;
  std::size_t first_frame = 0;
  bool complete = true;
  for (int i = 0; i < runs; ++i) {
    Terminal t({binary, "4"}, board.path());
    // The first frame is the first present: everything up to the first pause.
    t.read_until(t.now_ms() + 5000, [&] { return !t.bursts.empty() && t.quiet_ms() > 150; });
    if (t.bursts.empty()) {
      std::fprintf(stderr, "nodewatch_probe: no frame from %s\n", binary.c_str());
      return 1;
    }
    times.push_back(t.bursts[0].end_ms);
    first_frame = t.bursts[0].bytes;
    complete = complete && t.screen.contains(" IN USE ") && t.screen.contains("Press 'q'");
    kill(t.pid(), SIGTERM);  // it puts the terminal back and goes
    t.wait_exit(5000);
  }
  add_figure("Start-up: exec to the first complete frame, real binary (median of " +
                 std::to_string(runs) + ")",
             fixed(median(times), 1) + " ms (min " +
                 fixed(*std::min_element(times.begin(), times.end()), 1) + ", max " +
                 fixed(*std::max_element(times.begin(), times.end()), 1) + ")" +
                 (complete ? "" : " INCOMPLETE FRAME"),
             "< 20 ms");
  add_figure("First frame on the wire, real binary, bytes", with_commas(first_frame));
  return 0;
}

// The first frame over a screen file that only scrolls, only erases, or is
// random: from exec to the end of the first present, the median of runs.
int art(const std::string& binary, int runs) {
  for (const HostileFile& f : hostile_screen_files()) {
    Board board;
    write_file(board.path() + "/kelvaret.ans", f.contents());
    std::vector<double> times;
    double cpu_ms = 0;
    for (int i = 0; i < runs; ++i) {
      Terminal t({binary, "4"}, board.path());
      t.read_until(t.now_ms() + 120000, [&] { return !t.bursts.empty() && t.quiet_ms() > 150; });
      if (t.bursts.empty()) {
        add_figure(std::string("First frame over ") + f.name, "no frame in 120 s");
        break;
      }
      times.push_back(t.bursts[0].end_ms);
      kill(t.pid(), SIGTERM);
      t.wait_exit(5000);
      cpu_ms += (seconds_of(t.usage.ru_utime) + seconds_of(t.usage.ru_stime)) * 1e3;
    }
    if (times.empty()) continue;
    add_figure(std::string("First frame over ") + f.name + ", real binary (median of " +
                   std::to_string(times.size()) + ")",
               fixed(median(times), 0) + " ms (CPU " +
                   fixed(cpu_ms / static_cast<double>(times.size()), 0) + " ms a run)",
               "< 500 ms");
  }
  return 0;
}

// Peak memory with sysop.cfg files made to take memory: the most of a run to
// its first frame, over runs.
int config(const std::string& binary, int runs) {
  for (const HostileFile& f : hostile_config_files()) {
    Board board;
    write_file(board.path() + "/sysop.cfg", f.contents());
    long peak_kib = 0;
    for (int i = 0; i < runs; ++i) {
      Terminal t({binary, "4"}, board.path());
      t.read_until(t.now_ms() + 10000, [&] { return !t.bursts.empty() && t.quiet_ms() > 150; });
      kill(t.pid(), SIGTERM);
      t.wait_exit(5000);
      peak_kib = std::max(peak_kib, t.usage.ru_maxrss);
    }
    add_figure(std::string("Peak memory with ") + f.name + ", real binary",
               fixed(static_cast<double>(peak_kib) / 1024, 2) + " MiB", "< 4 MiB");
  }
  return 0;
}

}  // namespace probe
