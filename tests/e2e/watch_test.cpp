// Told, not polling, on the real binary: a change gives its event at once,
// in the monitor and headless, rather than at the next two-second pass, and
// so does a change to another board's own files (--board=KIND:DIR); a
// door file written in pieces is read once whole; a node directory replaced
// by another is watched again, an overflowed queue has everything read
// again, and --poll still sees every change; a steady pass reads no file of
// the board; --check says what is watched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/board.h"
#include "tests/support/board_writers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The event of a line, as "logon 1 MARY", "state 1 ready -> in use".
std::string event_of(const std::string& line) {
  const auto field = [&](const std::string& key) -> std::string {
    const std::size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return "";
    std::size_t from = at + key.size() + 3;
    const bool quoted = line[from] == '"';
    if (quoted) ++from;
    const std::size_t end = line.find_first_of(quoted ? "\"" : ",}", from);
    return line.substr(from, end - from);
  };
  std::string s = field("event");
  if (!field("node").empty()) s += " " + field("node");
  if (!field("state").empty()) s += " " + field("previous") + " -> " + field("state");
  if (!field("first_name").empty()) s += " " + field("first_name");
  return s;
}

std::vector<std::string> events_in(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& l : lines_of(path)) out.push_back(event_of(l));
  return out;
}

const std::string john = door("JOHN", "SMITH", "PERTH, WA", "100", "45");
const std::string mary = door("MARY", "JONES", "LEEDS", "50", "30");

// A change that must be told at once, and how many event lines it makes.
struct Change {
  const char* name;
  std::function<void(const E2eBoard&)> make;
  std::size_t lines;
};

const Change changes[] = {
    {"a busy semaphore appears", [](const E2eBoard& b) { b.set(1, 'b'); }, 2},
    {"a door file written whole", [](const E2eBoard& b) { b.door_file(1, mary); }, 2},
    {"the busy semaphore goes", [](const E2eBoard& b) { b.set(1, 'r'); }, 2},
    {"the ready one goes", [](const E2eBoard& b) { b.set(1, '-'); }, 1},
};

struct Mode {
  const char* name;
  std::vector<std::string> args;  // before --events and NODES
};
E2E_PRINTS_NAME(Mode)

// The waits of a traced run (poll, ppoll and sleeps, each with its time) and
// the writes to the events file, in order: whether each write of an event
// came after a wait that the watch's descriptor ended.
struct TracedWrites {
  int events = 0;         // writes of events other than the start and the stop
  int after_woken = 0;    // of those, the ones whose last long wait the watch ended
  std::string not_woken;  // the first line that was not, for the failure
};

// The timeout of a traced wait, in milliseconds; -1 for none.
long timeout_ms(const std::string& call) {
  if (call.rfind("poll(", 0) != 0) {
    const std::size_t at = call.find("{tv_sec=");
    if (at == std::string::npos) return -1;
    long sec = 0, nsec = 0;
    std::sscanf(call.c_str() + at, "{tv_sec=%ld, tv_nsec=%ld}", &sec, &nsec);
    return sec * 1000 + nsec / 1000000;
  }
  const std::size_t end = call.find(") = ");
  const std::size_t comma = call.rfind(", ", end);
  if (end == std::string::npos || comma == std::string::npos) return -1;
  return std::atol(call.c_str() + comma + 2);
}

TracedWrites traced_writes(const std::string& log, const std::string& events) {
  TracedWrites t;
  std::optional<bool> last_long_woken;  // none before the first long wait
  std::string last_long;
  for (const std::string& line : lines_of(log)) {
    if (line.rfind("poll(", 0) == 0 || line.rfind("ppoll(", 0) == 0 ||
        line.rfind("clock_nanosleep(", 0) == 0 || line.rfind("nanosleep(", 0) == 0) {
      if (timeout_ms(line) < 100) continue;  // a look at the keys, or a settling
      const std::size_t inotify = line.find("<anon_inode:inotify>");
      const std::size_t result = line.find(") = ");
      bool woken = false;
      if (inotify != std::string::npos && result != std::string::npos) {
        const std::size_t fd = line.rfind("fd=", inotify);
        const std::string number = line.substr(fd + 3, inotify - fd - 3);
        woken = line.find("{fd=" + number + ", revents=", result) != std::string::npos;
      }
      last_long_woken = woken;
      last_long = line;
    } else if (line.rfind("write(", 0) == 0 && line.find(events + ">") != std::string::npos) {
      if (!last_long_woken || line.find("\\\"event\\\":\\\"stop") != std::string::npos) continue;
      ++t.events;
      if (*last_long_woken)
        ++t.after_woken;
      else if (t.not_woken.empty())
        t.not_woken = last_long + "\n" + line;
    }
  }
  return t;
}

// A run of nodewatch under strace: args (NODES last) with --events, each
// change made once the events of those before it have come.
struct TracedRun {
  bool traced = false;  // strace is there and could trace
  std::vector<std::string> events;
  TracedWrites writes;
};

TracedRun run_traced(const E2eBoard& b, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::function<void()>, std::size_t>>& changes,
                     std::size_t first_lines) {
  TracedRun run;
  if (::access(strace_binary, X_OK) != 0) return run;
  const std::string events = b.dir / "events.jsonl";
  const std::string log = b.dir / "strace.log";
  std::vector<std::string> argv = {"-qq", "-y", "-s",
                                   "256", "-e", "trace=poll,ppoll,nanosleep,clock_nanosleep,write",
                                   "-o",  log,  NODEWATCH_BINARY};
  argv.insert(argv.end(), args.begin(), args.end() - 1);
  argv.push_back("--events=" + events);
  argv.push_back(args.back());
  PtySession s(b.traced_options(argv));
  std::size_t expected = first_lines;
  const auto lines_come = [&] {
    const bool come = s.wait_until([&] { return lines_of(events).size() >= expected; }, passes(2));
    EXPECT_TRUE(come) << b.diagnostics(s);
    return come;
  };
  bool going = lines_come();
  for (const auto& [change, lines] : changes) {
    if (!going) break;
    s.pump(300ms);  // past the look at the last change
    expected += lines;
    change();
    going = lines_come();
  }
  s.signal_group(SIGTERM);
  EXPECT_NE(s.wait_exit(10s), -1) << "the traced monitor ends on SIGTERM";
  run.traced = !lines_of(log).empty();
  run.events = events_in(events);
  run.writes = traced_writes(log, events);
  return run;
}

// Each write of an event after the first pass came after a wait the watch
// ended, and there was one at least for each change.
void expect_told_at_once(const TracedRun& run, std::size_t changes) {
  EXPECT_GE(run.writes.events, static_cast<int>(changes));
  EXPECT_EQ(run.writes.after_woken, run.writes.events) << run.writes.not_woken;
}

class AChangeIsToldAtOnce : public testing::TestWithParam<Mode> {};

// Each change gives its events at once, not at the next pass: traced, each
// write of its events comes after a wait that the watch's descriptor ended,
// where a program that waited for its pass would have written them after a
// wait that ran its full time. How long it takes, to the millisecond, is the
// benchmark's figure.
TEST_P(AChangeIsToldAtOnce, WithoutWaitingForAPass) {
  E2eBoard b;
  b.set(1, 'r');
  b.door_file(1, john);
  std::vector<std::string> args = GetParam().args;
  args.push_back("1");
  std::vector<std::pair<std::function<void()>, std::size_t>> made;
  for (const Change& c : changes) made.emplace_back([&b, &c] { c.make(b); }, c.lines);
  const TracedRun run = run_traced(b, args, made, 1);
  if (!run.traced) GTEST_SKIP() << "strace is not installed or cannot trace here";
  EXPECT_EQ(run.events,
            (std::vector<std::string>{
                "start", "state 1 ready -> in use", "logon 1 JOHN", "logoff 1 JOHN", "logon 1 MARY",
                "logoff 1 MARY", "state 1 in use -> ready", "state 1 ready -> off-hook", "stop"}));
  expect_told_at_once(run, std::size(changes));
}

INSTANTIATE_TEST_SUITE_P(Watch, AChangeIsToldAtOnce,
                         testing::Values(Mode{"the monitor", {}}, Mode{"headless", {"--headless"}}),
                         E2E_CASE_NAMES);

// Bytes of a file rewritten where they stand, as a board updates one record
// of a file it keeps open.
void rewrite_in_place(const std::string& path, std::size_t offset, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// A board with a source of its own, in bbs/: node 1 free, then a caller
// comes and goes, each in the way that board writes its files.
struct OwnBoard {
  const char* name;
  const char* kind;
  std::function<void(const std::string& bbs)> make;
  std::function<void(const std::string& bbs)> call;
  std::function<void(const std::string& bbs)> leave;
};
E2E_PRINTS_NAME(OwnBoard)

const OwnBoard own_boards[] = {
    {"Synchronet, node.dab rewritten in place", "synchronet",
     [](const std::string& bbs) {
       for (const char* d : {"ctrl", "data", "data/user"}) fs::create_directories(bbs + "/" + d);
       write_file(bbs + "/ctrl/node.dab", synchronet_node(0, 0));
       write_file(bbs + "/data/user/name.dat", synchronet_name("ANN"));
       write_file(bbs + "/data/user/user.tab", synchronet_user(1, "ANN", "Leeds", "50"));
     },
     [](const std::string& bbs) {
       rewrite_in_place(bbs + "/ctrl/node.dab", 0, synchronet_node(3, 1));
     },
     [](const std::string& bbs) {
       rewrite_in_place(bbs + "/ctrl/node.dab", 0, synchronet_node(0, 0));
     }},
    {"WWIV, instance.dat rewritten in place", "wwiv",
     [](const std::string& bbs) {
       fs::create_directories(bbs + "/data");
       write_file(bbs + "/config.dat", wwiv_config("data"));
       write_file(bbs + "/data/instance.dat",
                  wwiv_instance(0, 0, 0, 0) + wwiv_instance(1, 0, 0, 65535));
       write_file(bbs + "/data/user.lst",
                  std::string(1024, '\0') + wwiv_user("ANN", "Leeds", "UK", 50));
     },
     [](const std::string& bbs) {
       rewrite_in_place(bbs + "/data/instance.dat", 100, wwiv_instance(1, 1, 1, 3));
     },
     [](const std::string& bbs) {
       rewrite_in_place(bbs + "/data/instance.dat", 100, wwiv_instance(1, 1, 0, 65535));
     }},
    {"Magicka, nodeinuse.1 made and removed", "magicka",
     [](const std::string& bbs) {
       fs::create_directories(bbs + "/config");
       write_file(bbs + "/config/bbs.ini", "[main]\nBBS Name = Test\nNodes = 1\n");
     },
     [](const std::string& bbs) { write_file(bbs + "/nodeinuse.1", "ANN"); },
     [](const std::string& bbs) { fs::remove(bbs + "/nodeinuse.1"); }},
    {"GameSrv, whoisonline.txt rewritten", "gamesrv",
     [](const std::string& bbs) {
       fs::create_directories(bbs);
       write_file(bbs + "/whoisonline.txt",
                  gamesrv_header() + gamesrv_line(1, "", "", "Waiting for caller"));
     },
     [](const std::string& bbs) {
       write_file(bbs + "/whoisonline.txt",
                  gamesrv_header() + gamesrv_line(1, "127.0.0.1", "ANN", "Running LORD"));
     },
     [](const std::string& bbs) {
       write_file(bbs + "/whoisonline.txt",
                  gamesrv_header() + gamesrv_line(1, "", "", "Waiting for caller"));
     }},
    {"Mystic, chat1.dat written and removed", "mystic",
     [](const std::string& bbs) {
       fs::create_directories(bbs + "/data");
       write_file(bbs + "/mystic.dat", mystic_config(bbs + "/data"));
     },
     [](const std::string& bbs) {
       write_file(bbs + "/data/chat1.dat", mystic_chat(true, "ANN", "Main menu", "Leeds"));
     },
     // The node's record goes when the node is free again.
     [](const std::string& bbs) { fs::remove(bbs + "/data/chat1.dat"); }},
};

class ABoardOfItsOwnIsToldAtOnce : public testing::TestWithParam<OwnBoard> {};

// The other boards' files are watched by their directories: a caller who
// comes and goes gives the logon and the logoff at once, however the board
// writes its file.
TEST_P(ABoardOfItsOwnIsToldAtOnce, ACallerComesAndGoes) {
  const OwnBoard& board = GetParam();
  E2eBoard b;
  const std::string bbs = b.dir / "bbs";
  board.make(bbs);
  const TracedRun run =
      run_traced(b, {"--headless", std::string("--board=") + board.kind + ":" + bbs, "1"},
                 {{[&] { board.call(bbs); }, 2}, {[&] { board.leave(bbs); }, 2}}, 1);
  if (!run.traced) GTEST_SKIP() << "strace is not installed or cannot trace here";
  EXPECT_EQ(run.events,
            (std::vector<std::string>{"start", "state 1 ready -> in use", "logon 1 ANN",
                                      "logoff 1 ANN", "state 1 in use -> ready", "stop"}));
  expect_told_at_once(run, 2);
}

INSTANTIATE_TEST_SUITE_P(Watch, ABoardOfItsOwnIsToldAtOnce, testing::ValuesIn(own_boards),
                         E2E_CASE_NAMES);

// A board writing the door file in pieces: what is read of it half written
// is never the caller, and once it is whole the caller logs on, once.
TEST(Watch, ADoorFileWrittenInPiecesIsReadOnceWhole) {
  E2eBoard b;
  b.set(1, 'b');
  const std::string events = b.dir / "events.jsonl";
  PtySession s(b.options({"--headless", "--events=" + events, "1"}));
  ASSERT_TRUE(s.wait_until([&] { return lines_of(events).size() >= 1; }, passes(1)));
  {
    std::ofstream door_file(b.dir / "n1/dorinfo1.def", std::ios::binary);
    const std::size_t half = mary.find("LEEDS");
    for (std::size_t at = 0; at < mary.size(); at += half) {
      door_file << mary.substr(at, half) << std::flush;
      std::this_thread::sleep_for(150ms);  // many looks' worth between the pieces
    }
  }
  ASSERT_TRUE(s.wait_until([&] { return lines_of(events).size() >= 2; }, passes(1)));
  s.pump(300ms);
  kill(s.pid(), SIGTERM);
  EXPECT_EQ(s.wait_exit(5s), 0);
  EXPECT_EQ(events_in(events),
            (std::vector<std::string>{"start", "logon 1 MARY", "logoff 1 MARY", "stop"}));
  EXPECT_NE(lines_of(events).at(1).find("\"minutes_left\":30"), std::string::npos);
}

// A node's directory replaced by another, and --poll: each change is still
// seen, within a pass or two; the replaced one is watched again.
TEST(Watch, NoChangeIsMissedWhereTheWatchFallsBack) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  for (const Case& c : {Case{"a directory replaced", {}}, Case{"--poll", {"--poll"}}}) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.set(1, 'b');
    b.door_file(1, john);
    b.dir.mkdir("other");
    write_file(b.dir / "other/dorinfo1.def", mary);
    const std::string events = b.dir / "events.jsonl";
    std::vector<std::string> args = c.args;
    for (const char* a : {"--headless", "--events=", "1"}) args.emplace_back(a);
    args[args.size() - 2] += events;
    PtySession s(b.options(args));
    ASSERT_TRUE(s.wait_until([&] { return lines_of(events).size() >= 2; }, passes(1)));
    fs::rename(b.dir / "n1", b.dir / "n1.old");
    fs::rename(b.dir / "other", b.dir / "n1");
    ASSERT_TRUE(s.wait_until([&] { return lines_of(events).size() >= 4; }, passes(2)));
    // The old directory is no longer the node's; the new one is.
    write_file(b.dir / "n1.old/dorinfo1.def", john);
    write_file(b.dir / "n1/dorinfo1.def", door("ANN", "LEE", "HOME", "10", "20"));
    ASSERT_TRUE(s.wait_until([&] { return lines_of(events).size() >= 6; }, passes(2)));
    kill(s.pid(), SIGTERM);
    EXPECT_EQ(s.wait_exit(5s), 0);
    EXPECT_EQ(events_in(events),
              (std::vector<std::string>{"start", "logon 1 JOHN", "logoff 1 JOHN", "logon 1 MARY",
                                        "logoff 1 MARY", "logon 1 ANN", "logoff 1 ANN", "stop"}));
  }
}

// The kernel's queue of news overflowing: the news of a change is lost, so
// everything is read again, and the change is seen at once rather than at
// the minute's re-read. The monitor is stopped while a node directory fills
// with more new files than the queue holds, then the change is made.
TEST(Watch, AnOverflowedQueueMissesNoChange) {
  int queue_limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_limit;
  if (queue_limit <= 0 || queue_limit > 200000) GTEST_SKIP() << "queue limit " << queue_limit;
  E2eBoard b;
  b.set(1, 'b');
  b.door_file(1, john);
  const std::string events = b.dir / "events.jsonl";
  PtySession s(b.options({"--headless", "--events=" + events, "1"}));
  ASSERT_TRUE(s.wait_until([&] { return lines_of(events).size() >= 2; }, passes(1)));
  s.signal(SIGSTOP);
  ASSERT_TRUE(s.wait_until([&] { return s.stopped(); }, 5s));
  // Each new file is two pieces of news: made, and closed after writing.
  for (int i = 0; i <= queue_limit / 2; ++i) write_file(b.dir / ("n1/f" + std::to_string(i)), "");
  b.set(1, 'r');
  s.signal(SIGCONT);
  EXPECT_TRUE(s.wait_until([&] { return lines_of(events).size() >= 4; }, passes(1)));
  kill(s.pid(), SIGTERM);
  EXPECT_EQ(s.wait_exit(10s), 0);
  EXPECT_EQ(events_in(events), (std::vector<std::string>{"start", "logon 1 JOHN", "logoff 1 JOHN",
                                                         "state 1 in use -> ready", "stop"}));
}

TEST(Watch, CheckSaysWhatIsWatchedAndWhatIsPolled) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* sem;  // what it says of the semaphores' directory
    const char* n2;   // and of node 2's, which is not there
  };
  const Case cases[] = {
      {"watched",
       {"--check", "2"},
       "watched (inotify)",
       "polled every pass until it can be watched: No such file or directory"},
      {"--poll",
       {"--check", "--poll", "2"},
       "polled every pass: --poll",
       "polled every pass: --poll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    fs::remove_all(b.dir / "n2");
    PtyOptions o = b.options(c.args);
    o.stdout_path = b.dir / "out.txt";
    write_file(o.stdout_path, "");
    PtySession s(o);
    s.wait_exit(10s);
    const std::string out = read_file(o.stdout_path);
    const std::string sem = b.dir / "sem/";
    EXPECT_NE(out.find("\nwatching\n  " + sem + "  " + c.sem + "\n"), std::string::npos) << out;
    const std::size_t n2 = out.find("/n2/ ");
    ASSERT_NE(n2, std::string::npos) << out;
    EXPECT_EQ(out.substr(n2, out.find('\n', n2) - n2).find(c.n2) + std::string_view(c.n2).size(),
              out.find('\n', n2) - n2)
        << out;
  }
}

// A steady pass, nothing having changed, reads no file of the board: traced,
// the passes after the first name no path in its directories.
TEST(Watch, ASteadyPassReadsNoBoardFile) {
  if (::access(strace_binary, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  E2eBoard b;
  b.set(1, 'b');
  b.door_file(1, john);
  b.set(2, 'r');
  const std::string log = b.dir / "strace.log";
  const std::string events = b.dir / "events.jsonl";
  PtySession s(b.traced_options({"-f", "-qq", "-e", "trace=%file,ppoll", "-o", log,
                                 NODEWATCH_BINARY, "--headless", "--events=" + events, "2"}));
  // Three waits for the next pass after the first look at the board.
  const auto board_read = [&](const std::string& line) {
    return line.find(b.dir.path() + "/sem/") != std::string::npos ||
           line.find(b.dir.path() + "/n1/") != std::string::npos ||
           line.find(b.dir.path() + "/n2/") != std::string::npos;
  };
  const auto steady_waits = [&] {
    int waits = 0;
    for (const std::string& line : lines_of(log)) {
      if (board_read(line)) waits = 0;
      if (line.find("ppoll(") != std::string::npos) ++waits;
    }
    return waits;
  };
  const bool steady = s.wait_until([&] { return steady_waits() >= 3; }, passes(4));
  if (lines_of(log).empty()) GTEST_SKIP() << "strace cannot trace here";
  s.signal_group(SIGTERM);
  EXPECT_EQ(s.wait_exit(5s), 0) << "the traced monitor ends on SIGTERM";
  int reads = 0;
  for (const std::string& line : lines_of(log)) reads += board_read(line) ? 1 : 0;
  EXPECT_TRUE(steady) << read_file(log);
  EXPECT_GT(reads, 0) << "the first pass reads the board";
  EXPECT_EQ(events_in(events).at(1), "logon 1 JOHN");
}

}  // namespace
