#pragma once
// What the probes of the real binary share: the board they watch, the
// figures' arithmetic, the quit, the steady passes and strace's passes.

#include <sys/time.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_board.h"
#include "bench/probe_terminal.h"
#include "bench/strace_log.h"

namespace probe {

// The board every run watches: all four nodes in use.
class Board {
 public:
  Board() {
    board.set_all('b');
    board.callers();
  }
  const std::string& path() const { return board.path(); }

 private:
  BenchBoard board;
};

// A semaphore board of any number of nodes in a directory of its own: the
// semaphores in sem/, node k's directory nk/, sysop.cfg naming four nodes
// at least. door_of(k) is node k's door file, in use; "" for a node that is
// ready.
class NodesBoard {
 public:
  NodesBoard(int nodes, const std::function<std::string(int)>& door_of);
  // 'b' in use, 'r' ready.
  void set(int node, char state) const;
  const std::string& path() const { return dir_.path(); }
  int nodes() const { return nodes_; }

 private:
  TempDir dir_;
  int nodes_;
};

// Nanoseconds the process has run on a CPU, or -1.
double cpu_ns(pid_t pid);
double seconds_of(const timeval& tv);
double median(std::vector<double> v);
std::string fixed(double v, int decimals);
double realtime_seconds();

// Quits the way a sysop does: q, then y at the prompt.
bool quit(Terminal& t);

// Passes 1 and 2 draw the screen and the panels; the steady state follows.
constexpr std::size_t steady_from = 8;

// Reads for the given time and on to just after a present (so that what
// comes next is not taken for part of one). Returns the CPU time the program
// used per pass from pass 3 on, by its schedstat, in ms, or -1.
double read_steady(Terminal& t, double seconds);

// Whether a pass begins with this call of a trace made with strace -y: the
// watch's look at its descriptor (a read of the inotify descriptor), or, in
// a trace with no such read (--poll), the status scan's first test, of node
// 1's ready file.
bool pass_begins(const std::string& call, bool watched);
// Whether the trace in file has the watch's reads.
bool watched_trace(const std::string& file);

// One traced pass: its system calls, and the bytes its writes took.
struct TracedPass {
  Calls calls;
  long written = 0;
  bool spawned = false;  // it started a process (the hook)
};

// The passes of binary run with args for seconds under strace (the program
// alone, not what it starts), split where each pass begins (pass_begins).
std::vector<TracedPass> traced_passes(const std::string& strace, const std::string& binary,
                                      std::vector<std::string> args, double seconds,
                                      const std::string& cwd);

// The passes of a trace made with strace -y, split as traced_passes splits
// them.
std::vector<TracedPass> passes_of_trace(const std::string& file);

// The steady passes: from the third on, and after the last that started a
// process, without the last (cut short by the quit).
std::vector<TracedPass> steady_passes(const std::vector<TracedPass>& passes);

// The pass of median system calls.
TracedPass median_of(std::vector<TracedPass> v);

// Every steady pass of one run against every one of the other: the same
// calls by name and count in all of them.
bool same_calls_in_every_pass(const std::vector<TracedPass>& plain,
                              const std::vector<TracedPass>& with);

// Exec to the end of the first present, and the peak memory to there.
struct FirstFrame {
  double ms = 0;
  long peak_kib = 0;
  bool complete = false;
};
FirstFrame first_frame(const std::string& binary, const std::vector<std::string>& args,
                       const std::string& cwd);

}  // namespace probe
