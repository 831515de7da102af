// Probes of --mqtt against a real mosquitto on a free port of 127.0.0.1: a
// steady pass with and without it (the main thread's system calls and the
// bytes on the terminal), what reaches the broker while nothing changes,
// the CPU of every thread, and peak memory.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/probe_kit.h"
#include "bench/probes.h"
#include "tests/support/mosquitto_broker.h"

namespace probe {

namespace {

const BrokerUser board_user{"board", "s3cret", {"topic readwrite nodewatch/#"}};

// The CPU time of every thread of pid, in ns, by their schedstat; -1 when
// it cannot be read.
double all_threads_cpu_ns(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return -1;
  double total = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
    double ns = 0;
    if (in >> ns) total += ns;
  }
  closedir(dir);
  return total;
}

// The packets of kind the broker's log (log_type all) tells it received:
// "Received PUBLISH from auto-… (d0, q1, r1, m5, 'nodewatch/bench/node/1', … (139 bytes))".
std::vector<std::string> received(const MosquittoBroker& broker, const std::string& kind) {
  std::ifstream in(broker.dir() / "broker.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find("Received " + kind + " from ") != std::string::npos) lines.push_back(line);
  return lines;
}

int count_of(const Calls& calls, const std::string& name) {
  for (const auto& [n, count] : calls.by_name)
    if (n == name) return count;
  return 0;
}

// A run's steady passes told apart: the calls most of them make, how many
// make just those, and what the others did instead.
struct PassKinds {
  TracedPass usual;
  std::size_t usual_count = 0;
  std::size_t minute = 0, board_read = 0, handed = 0, other = 0;

  explicit PassKinds(const std::vector<TracedPass>& passes) {
    const auto key = [](const TracedPass& p) {
      auto v = p.calls.by_name;
      std::sort(v.begin(), v.end());
      return std::make_pair(v, p.written);
    };
    for (const TracedPass& p : passes) {
      const std::size_t n = static_cast<std::size_t>(std::count_if(
          passes.begin(), passes.end(), [&](const TracedPass& q) { return key(q) == key(p); }));
      if (n > usual_count) usual = p, usual_count = n;
    }
    for (const TracedPass& p : passes) {
      if (key(p) == key(usual)) continue;
      const long more_writes = count_of(p.calls, "write") - count_of(usual.calls, "write");
      if (count_of(p.calls, "openat") > count_of(usual.calls, "openat"))
        ++board_read;
      else if (more_writes > 0 && p.written - usual.written == more_writes)
        ++handed;  // a byte to libmosquitto's wake-up socket for each message
      else if (p.written > usual.written)
        ++minute;
      else
        ++other;
    }
  }
  std::string others() const {
    std::string text;
    const auto put = [&](std::size_t n, const std::string& what) {
      if (n) text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    put(minute, "drew the minute");
    put(board_read, "read the board's directories again");
    put(handed, "handed the minute's node states to libmosquitto");
    put(other, "other");
    return text.empty() ? "none" : text;
  }
};

// A run of seconds on the board, without strace: the CPU of all its threads
// per steady pass, and its peak memory.
struct Untraced {
  double cpu_ms_per_pass = -1;
  long peak_kib = 0;
  bool quit = false;
};
Untraced untraced(const std::string& binary, const std::vector<std::string>& args, double seconds,
                  const std::string& cwd) {
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), args.begin(), args.end());
  Terminal t(argv, cwd);
  double start_ns = -1;
  std::size_t start_present = 0;
  t.read_until(seconds * 1000, [&] {
    if (start_ns < 0 && t.bursts.size() > steady_from) {
      start_ns = all_threads_cpu_ns(t.pid());
      start_present = t.bursts.size() - 1;
    }
    return false;
  });
  const double end_ns = all_threads_cpu_ns(t.pid());
  const double passes = static_cast<double>(t.bursts.size() - 1 - start_present) / 4;
  Untraced r;
  if (start_ns >= 0 && end_ns >= 0 && passes > 0)
    r.cpu_ms_per_pass = (end_ns - start_ns) / 1e6 / passes;
  r.quit = quit(t);
  r.peak_kib = t.usage.ru_maxrss;
  return r;
}

}  // namespace

int mqtt(const std::string& binary, double seconds) {
  const std::string what = "--mqtt";
  if (const std::string missing = broker_programs_missing(); !missing.empty()) {
    add_figure(what, "not measured: " + missing);
    return 0;
  }
  const std::string strace = find_strace();
  Board board;
  TempDir out;
  MosquittoBroker broker({board_user});
  // Every packet in the broker's log, to count what nodewatch sends.
  const std::string conf = broker.dir() / "mosquitto.conf";
  write_file(conf, read_file(conf) + "log_type all\n");
  if (!broker.start()) {
    add_figure(what, "not measured: mosquitto did not start");
    return 0;
  }
  write_file(out / "auth", board_user.name + ":" + board_user.password + "\n");
  chmod((out / "auth").c_str(), 0600);
  const std::vector<std::string> with_mqtt = {"--mqtt=" + broker.url(), "--board-name=bench",
                                              "--mqtt-auth-file=" + (out / "auth"), "4"};

  if (strace.empty()) {
    add_figure("System calls per steady pass without / with --mqtt",
               "not counted: strace is not installed");
  } else {
    const std::vector<TracedPass> plain =
        steady_passes(traced_passes(strace, binary, {"4"}, seconds, board.path()));
    // Traced by hand, to count what reached the broker in the steady passes
    // alone: from the fifth pass (the login's retained states went long
    // before) to just before the quit.
    const std::string file = out / "trace";
    std::size_t publish_before = 0, ping_before = 0;
    std::vector<std::string> publish, ping;
    double steady_s = 0;
    {
      std::vector<std::string> argv = {strace, "-qq", "-y", "-o", file, binary};
      argv.insert(argv.end(), with_mqtt.begin(), with_mqtt.end());
      Terminal t(argv, board.path());
      t.read_until(t.now_ms() + 10000, [&] { return t.bursts.size() > 16; });
      const double from_ms = t.now_ms();
      publish_before = received(broker, "PUBLISH").size();
      ping_before = received(broker, "PINGREQ").size();
      t.read_until(seconds * 1000);
      publish = received(broker, "PUBLISH");
      ping = received(broker, "PINGREQ");
      steady_s = (t.now_ms() - from_ms) / 1000;
      quit(t);
    }
    const std::vector<TracedPass> with = steady_passes(passes_of_trace(file));
    if (plain.empty() || with.empty()) {
      add_figure("System calls per steady pass without / with --mqtt",
                 "not counted: too few steady passes traced");
    } else {
      const PassKinds a(plain), b(with);
      const auto sorted = [](const TracedPass& p) {
        auto v = p.calls.by_name;
        std::sort(v.begin(), v.end());
        return v;
      };
      const bool same = sorted(a.usual) == sorted(b.usual) && a.usual.written == b.usual.written;
      add_figure("System calls of a steady pass without / with --mqtt, the main thread (strace, " +
                     std::to_string(plain.size()) + " and " + std::to_string(with.size()) +
                     " passes)",
                 a.usual.calls.text() + " in " + std::to_string(a.usual_count) + " / " +
                     b.usual.calls.text() + " in " + std::to_string(b.usual_count) +
                     (same ? "; the same" : "; NOT THE SAME"),
                 "the same");
      add_figure("Bytes on the terminal of that pass without / with --mqtt",
                 std::to_string(a.usual.written) + " / " + std::to_string(b.usual.written),
                 "the same");
      add_figure("The other passes, without / with --mqtt", a.others() + " / " + b.others());
    }
    std::size_t node_topics = 0;
    for (std::size_t i = publish_before; i < publish.size(); ++i)
      if (publish[i].find("/node/") != std::string::npos) ++node_topics;
    const std::size_t others = publish.size() - publish_before - node_topics;
    add_figure("Packets nodewatch sent the broker over " + fixed(steady_s, 0) +
                   " s of steady passes (the broker's log; keep-alive 60 s)",
               std::to_string(node_topics) +
                   " PUBLISH of a node (its minutes left, down by one at the minute), " +
                   std::to_string(others) + " other PUBLISH, " +
                   std::to_string(ping.size() - ping_before) + " PINGREQ",
               "no other PUBLISH; a PINGREQ a minute");
  }

  const Untraced plain = untraced(binary, {"4"}, seconds, board.path());
  const Untraced with = untraced(binary, with_mqtt, seconds, board.path());
  if (plain.cpu_ms_per_pass >= 0 && with.cpu_ms_per_pass >= 0)
    add_figure("CPU per steady pass without / with --mqtt, every thread (schedstat, passes 3 on)",
               fixed(plain.cpu_ms_per_pass, 3) + " ms / " + fixed(with.cpu_ms_per_pass, 3) + " ms");
  add_figure("Peak memory without / with --mqtt (maximum resident set), real binary",
             fixed(static_cast<double>(plain.peak_kib) / 1024, 2) + " MiB / " +
                 fixed(static_cast<double>(with.peak_kib) / 1024, 2) + " MiB" +
                 (plain.quit && with.quit ? "" : " (quit failed)"),
             "< 4 MiB");
  return 0;
}

}  // namespace probe
