// Probe of the node list: a board of 250 nodes, most of them in use with
// callers of long names, on a terminal of 80x25 and on one of 200x60, each
// scrolled through as a sysop would (Page Down to the end, End, Home, the
// nodes in use only, the last-callers page and back): the peak memory, and
// the time from a scrolling key to the screen that shows it. Four panels
// and four nodes on the list beside them, for comparison.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/probe_kit.h"
#include "bench/probes.h"
#include "layout/list_map.h"
#include "tests/support/door_file.h"

namespace probe {

namespace {

// nodes nodes, two of three in use with a caller of long names, the others
// ready.
class ListBoard : public NodesBoard {
 public:
  explicit ListBoard(int nodes)
      : NodesBoard(nodes, [](int k) {
          if (k % 3 == 0) return std::string();
          return door("A RATHER LONG FIRST NAME", "AND A LONGER LAST NAME " + std::to_string(k),
                      "SOMEWHERE FAR AWAY, A LONG WAY OFF", "100", "60");
        }) {}
};

// The node number on the list's first row, or 0.
int first_listed(const Terminal& t) {
  return std::atoi(t.screen.text(list_columns[list_node].x, list_first_row, 4).c_str());
}

struct Run {
  const char* name;
  int nodes;
  int columns, rows;
  bool list_key;  // v first: four nodes on the list
};

// KiB of the process's resident set in anonymous memory (its heap and
// stacks), and in the pages of TLS's libraries (libcrypto, libssl), from
// /proc: what is the program's own, and what its libraries bring.
struct Resident {
  long anonymous_kib = 0;
  long tls_kib = 0;
};
Resident resident_of(pid_t pid) {
  Resident r;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  bool tls = false;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream in(line);
    std::string first;
    in >> first;
    long kib = 0;
    if (first == "Anonymous:" && in >> kib) {
      r.anonymous_kib += kib;
    } else if (first == "Rss:" && in >> kib) {
      if (tls) r.tls_kib += kib;
    } else if (!first.empty() && first.back() != ':') {
      // A mapping's first line: its address range, and last its file.
      tls = line.find("/libcrypto.so") != std::string::npos ||
            line.find("/libssl.so") != std::string::npos;
    }
  }
  return r;
}

struct Seen {
  long peak_kib = 0;
  Resident resident;           // just before the quit
  std::vector<double> key_ms;  // from each Page Down to the screen showing it
  bool quit = false;
};

// Starts the run, lets it settle, scrolls through and quits.
Seen scroll_through(const std::string& binary, const Run& r) {
  ListBoard board(r.nodes);
  Terminal t({binary, std::to_string(r.nodes)}, board.path());
  t.resize(r.columns, r.rows);
  t.read_until(t.now_ms() + 3000);
  Seen seen;
  if (r.list_key) {
    t.send("v");
    t.read_until(t.now_ms() + 3000, [&] { return first_listed(t) == 1; });
  }
  if (r.nodes > 4 || r.list_key) {
    const int room = r.rows - list_rows_not_nodes;
    const int last_first = std::max(1, r.nodes - room + 1);
    for (int first = 1; first < last_first;) {
      const int next = std::min(first + room, last_first);
      const double sent = t.now_ms();
      t.send("\x1b[6~");
      t.read_until(sent + 2000, [&] { return first_listed(t) == next; });
      if (first_listed(t) != next) break;
      seen.key_ms.push_back(t.now_ms() - sent);
      first = next;
    }
    for (const char* keys : {"\x1b[H", "\x1b[F", "a", "\x1b[6~", "\x1b[6~", "a", "l", "x"}) {
      t.send(keys);
      t.read_until(t.now_ms() + 300);
    }
  } else {
    t.send("l");
    t.read_until(t.now_ms() + 2500);
    t.send("x");
    t.read_until(t.now_ms() + 2500);
  }
  t.read_until(t.now_ms() + 2500);
  seen.resident = resident_of(t.pid());
  seen.quit = quit(t);
  seen.peak_kib = t.usage.ru_maxrss;
  return seen;
}

}  // namespace

int list(const std::string& binary, int rounds) {
  const Run runs[] = {{"4 nodes on the panels, 80x25", 4, 80, 25, false},
                      {"4 nodes on the list (v), 80x25", 4, 80, 25, true},
                      {"250 nodes on the list, 80x25", 250, 80, 25, false},
                      {"250 nodes on the list, 200x60", 250, 200, 60, false}};
  for (const Run& r : runs) {
    long peak = 0;
    Resident most;
    std::vector<double> key_ms;
    bool quit_ok = true;
    for (int i = 0; i < rounds; ++i) {
      const Seen seen = scroll_through(binary, r);
      peak = std::max(peak, seen.peak_kib);
      most.anonymous_kib = std::max(most.anonymous_kib, seen.resident.anonymous_kib);
      most.tls_kib = std::max(most.tls_kib, seen.resident.tls_kib);
      key_ms.insert(key_ms.end(), seen.key_ms.begin(), seen.key_ms.end());
      quit_ok = quit_ok && seen.quit;
    }
    add_figure(std::string("Peak memory (maximum resident set), ") + r.name +
                   ", scrolled through (the highest of " + std::to_string(rounds) +
                   " runs; at the end, its anonymous memory and libcrypto's and libssl's pages)" +
                   (quit_ok ? "" : "; a quit failed"),
               fixed(static_cast<double>(peak) / 1024, 2) + " MiB (" +
                   fixed(static_cast<double>(most.anonymous_kib) / 1024, 2) + " anonymous, " +
                   fixed(static_cast<double>(most.tls_kib) / 1024, 2) + " TLS libraries)",
               r.nodes == 250 ? "under 6 MiB" : "");
    if (!key_ms.empty() && r.nodes == 250)
      add_figure(std::string("Page Down to the screen showing it, ") + r.name + " (" +
                     std::to_string(key_ms.size()) + " keys)",
                 "median " + fixed(median(key_ms), 1) + " ms, worst " +
                     fixed(*std::max_element(key_ms.begin(), key_ms.end()), 1) + " ms");
  }
  return 0;
}

}  // namespace probe
