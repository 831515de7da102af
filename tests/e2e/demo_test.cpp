// The demo board: demo/simulate on its own, watched from outside through the
// files it writes, and demo/run-demo (make demo) on a pseudo-terminal as a
// newcomer runs it.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "layout/list_map.h"
#include "tests/e2e/board.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string simulate_script = std::string(SOURCE_DIR) + "/demo/simulate";
const std::string run_demo_script = std::string(SOURCE_DIR) + "/demo/run-demo";

// The node the simulator runs as a DOS-hosted board would, in upper case.
constexpr int upper_case_node = 3;

struct NodeNames {
  std::string ready, busy, door;
};

NodeNames names_of(int node) {
  const std::string n = std::to_string(node);
  if (node == upper_case_node) return {"RAREADY." + n, "RABUSY." + n, "DORINFO1.DEF"};
  return {"raready." + n, "rabusy." + n, "dorinfo1.def"};
}

std::string node_dir(const std::string& board, int node) {
  return board + "/node" + std::to_string(node);
}

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
  }
  return names;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? "" : text.substr(start);
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// What is wrong with a door file as the monitor's reader takes it (lines
// ending in CR LF, the caller on lines 7 to 12), or empty when nothing is.
// Its lines go to `lines`.
std::string door_problem(const std::string& text, bool upper_case,
                         std::vector<std::string>& lines) {
  lines.clear();
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
    return "does not end in CR LF";
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  for (const std::string& line : lines)
    if (line.find_first_of("\r\n") != std::string::npos) return "has a line not ending in CR LF";
  if (lines.size() != 12 && lines.size() != 13)
    return "has " + std::to_string(lines.size()) + " lines";
  if (lines[6].empty()) return "has no first name on line 7";
  if (!all_digits(lines[10])) return "has security level '" + lines[10] + "'";
  if (!all_digits(lines[11]) || lines[11].size() > 5 || std::stoi(lines[11]) < 1 ||
      std::stoi(lines[11]) > 32767)
    return "has minutes '" + lines[11] + "'";
  if (upper_case)
    for (char c : text)
      if (c >= 'a' && c <= 'z') return "is not in upper case";
  return "";
}

std::string read_whole(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream text;
  if (found) text << in.rdbuf();
  return text.str();
}

// Processes other than zombies in the session `leader` started, the program
// itself once it has gone included: whatever it left running.
std::vector<std::string> left_in_session(pid_t leader) {
  std::vector<std::string> left;
  for (const std::string& pid : entries("/proc")) {
    if (!all_digits(pid)) continue;
    bool found = false;
    const std::string stat = read_whole("/proc/" + pid + "/stat", found);
    const std::size_t close = stat.rfind(')');
    if (!found || close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0, session = 0;
    fields >> state >> ppid >> pgrp >> session;
    if (session == leader && state != 'Z') left.push_back(pid + " " + stat.substr(0, close + 1));
  }
  return left;
}

bool none_left_in_session(pid_t leader, std::string& report) {
  for (int tries = 0; tries < 50; ++tries) {
    const std::vector<std::string> left = left_in_session(leader);
    if (left.empty()) return true;
    report.clear();
    for (const std::string& p : left) report += p + "\n";
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// ---------------------------------------------------------------------------
// The simulator on its own.

// A board directory for the simulator, and beside it an empty directory that
// is the simulator's current directory, TMPDIR and HOME: anything written
// outside the board lands there.
class SimulatorTest : public ::testing::Test {
 protected:
  SimulatorTest() {
    dir.mkdir("board");
    dir.mkdir("elsewhere");
  }

  std::unique_ptr<PtySession> start(const std::string& speed,
                                    std::vector<std::string> options = {}) const {
    PtyOptions o;
    o.program = simulate_script;
    o.args = std::move(options);
    o.args.push_back(board);
    o.args.push_back(speed);
    o.cwd = elsewhere;
    o.env = {"TMPDIR=" + elsewhere, "HOME=" + elsewhere};
    o.stderr_path = stderr_path;
    return std::make_unique<PtySession>(o);
  }

  void expect_stopped_cleanly(PtySession& sim) const {
    EXPECT_EQ(sim.wait_exit(5s), 0);
    std::string report;
    EXPECT_TRUE(none_left_in_session(sim.pid(), report)) << report;
    EXPECT_TRUE(entries(board).empty()) << "the board keeps what the simulator made";
    EXPECT_TRUE(entries(elsewhere).empty()) << "written outside the board";
    EXPECT_EQ(read_file(stderr_path), "");
  }

  TempDir dir;
  const std::string board = dir / "board";
  const std::string elsewhere = dir / "elsewhere";
  const std::string stderr_path = dir / "stderr.txt";
};

// What one node has been seen doing.
struct NodeSeen {
  bool up = false;  // a semaphore has been seen
  bool had_ready = false, had_busy = false;
  bool ready_went = false, busy_went = false;  // present, then gone
  bool off_hook_after_up = false;              // neither semaphore once up
  std::set<std::string> callers;               // names from its door files
  bool in_ready = false, in_busy = false;      // in the last look

  bool lived() const {
    return had_ready && had_busy && ready_went && busy_went && callers.size() >= 2;
  }
};

TEST_F(SimulatorTest, RunsAFourNodeBoardInsideItsDirectoryOnly) {
  auto sim = start("50");
  std::array<NodeSeen, 4> seen;
  std::set<std::string> problems;
  std::string config;

  // Looks at the board until every node has been ready, in use with two
  // callers and back, and one has gone off-hook, or the time runs out.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  auto done = [&] {
    bool off_hook = false;
    for (const NodeSeen& s : seen) {
      if (!s.lived()) return false;
      off_hook = off_hook || s.off_hook_after_up;
    }
    return off_hook;
  };
  while (!done() && problems.empty() && std::chrono::steady_clock::now() < deadline &&
         sim->running()) {
    for (const std::string& name : entries(board))
      if (name != "sysop.cfg" && name != "sem" && name.rfind("node", 0) != 0)
        problems.insert("board holds " + name);
    if (config.empty()) {
      bool found = false;
      config = read_whole(board + "/sysop.cfg", found);
    }
    const std::set<std::string> sem = entries(board + "/sem");
    std::set<std::string> known;
    for (int n = 1; n <= 4; ++n) {
      const NodeNames names = names_of(n);
      known.insert(names.ready);
      known.insert(names.busy);
      NodeSeen& s = seen[n - 1];
      const bool ready = sem.count(names.ready) > 0;
      const bool busy = sem.count(names.busy) > 0;
      if (s.in_ready && !ready) s.ready_went = true;
      if (s.in_busy && !busy) s.busy_went = true;
      if (s.up && !ready && !busy) s.off_hook_after_up = true;
      s.had_ready = s.had_ready || ready;
      s.had_busy = s.had_busy || busy;
      s.up = s.up || ready || busy;
      s.in_ready = ready;
      s.in_busy = busy;

      for (const std::string& name : entries(node_dir(board, n)))
        if (lower(name) == "dorinfo1.def" && name != names.door)
          problems.insert("node " + std::to_string(n) + " has a door file named " + name);
      bool found = false;
      const std::string text = read_whole(node_dir(board, n) + "/" + names.door, found);
      if (!found) continue;  // none, or removed between looks
      std::vector<std::string> lines;
      const std::string problem = door_problem(text, n == upper_case_node, lines);
      if (!problem.empty())
        problems.insert("node " + std::to_string(n) + "'s door file " + problem);
      else
        s.callers.insert(lines[6] + " " + lines[7]);
    }
    for (const std::string& name : sem)
      if (known.count(name) == 0) problems.insert("semaphore directory holds " + name);
    std::this_thread::sleep_for(5ms);
  }
  const bool lived = done();
  sim->signal(SIGTERM);
  expect_stopped_cleanly(*sim);

  for (const std::string& p : problems) ADD_FAILURE() << p;
  EXPECT_TRUE(lived) << "the board did not go through its states in time";
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE("node " + std::to_string(n));
    const NodeSeen& s = seen[n - 1];
    EXPECT_TRUE(s.had_ready && s.ready_went) << "ready semaphore never came and went";
    EXPECT_TRUE(s.had_busy && s.busy_went) << "busy semaphore never came and went";
    EXPECT_GE(s.callers.size(), 2u) << "fewer than two callers logged on";
  }
  // With no sysop.cfg in the board, the simulator writes one naming its
  // directories, so the monitor can be started there as it is.
  EXPECT_EQ(config, board + "/sem/\n" + board + "/node1/\n" + board + "/node2/\n" + board +
                        "/node3/\n" + board + "/node4/\n");
}

// The board is live from the start: once the simulator says it is ready,
// every node is ready or in use, each in use with its caller's door file,
// none off-hook. At this pace nothing moves on for five seconds. Without -n
// the board has four nodes; with it, that many, named in a sysop.cfg of one
// line more (line 1 the semaphore directory), node 3 still in upper case.
TEST_F(SimulatorTest, StartsWithEveryNodeUpOnceItSaysSo) {
  struct Case {
    int nodes;
    std::vector<std::string> options;
  };
  const std::string ready_file = board + "/first-board-written";
  const Case cases[] = {{4, {}}, {12, {"-n", "12"}}, {250, {"-n", "0250"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nodes) + " nodes");
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"-r", ready_file});
    auto sim = start("0.2", options);
    ASSERT_TRUE(
        sim->wait_until([&] { return entries(board).count("first-board-written") > 0; }, 5s))
        << read_file(stderr_path);
    std::string config = board + "/sem/\n";
    std::set<std::string> made = {"sysop.cfg", "sem", "first-board-written"};
    for (int n = 1; n <= c.nodes; ++n) {
      config += node_dir(board, n) + "/\n";
      made.insert("node" + std::to_string(n));
    }
    EXPECT_EQ(read_file(board + "/sysop.cfg"), config);
    EXPECT_EQ(entries(board), made);
    const std::set<std::string> sem = entries(board + "/sem");
    std::set<std::string> callers;
    for (int n = 1; n <= c.nodes; ++n) {
      SCOPED_TRACE("node " + std::to_string(n));
      const NodeNames names = names_of(n);
      const bool ready = sem.count(names.ready) > 0;
      const bool busy = sem.count(names.busy) > 0;
      EXPECT_NE(ready, busy) << "not exactly one of its semaphores";
      if (!busy) continue;
      bool found = false;
      const std::string text = read_whole(node_dir(board, n) + "/" + names.door, found);
      std::vector<std::string> lines;
      EXPECT_TRUE(found) << "in use without a door file";
      if (found) {
        EXPECT_EQ(door_problem(text, n == upper_case_node, lines), "");
        if (lines.size() > 7) callers.insert(lower(lines[6] + " " + lines[7]));
      }
    }
    // Callers differ from node to node while there are callers to spare.
    if (c.nodes == 12) {
      std::size_t busy = 0;
      for (int n = 1; n <= c.nodes; ++n) busy += sem.count(names_of(n).busy);
      EXPECT_EQ(callers.size(), busy) << "a caller on two nodes at once";
    }
    sim->signal(SIGTERM);
    expect_stopped_cleanly(*sim);  // the ready file taken away with the rest
  }
}

TEST_F(SimulatorTest, StopsCleanlyOnEachStopSignal) {
  struct Case {
    const char* name;
    int signal;
  };
  const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At the slowest pace a tick is ten seconds, twice as long as the wait
    // for the simulator's end: it ends only if the signal ends the wait for
    // the tick rather than coming through after it.
    auto sim = start("0.1");
    ASSERT_TRUE(sim->wait_until([&] { return entries(board).count("node4") > 0; }, 5s));
    sim->signal(c.signal);
    expect_stopped_cleanly(*sim);
  }
}

TEST_F(SimulatorTest, LeavesAnExistingConfigurationAlone) {
  dir.write("board/sysop.cfg", "the sysop's own\n");
  auto sim = start("50");
  ASSERT_TRUE(sim->wait_until([&] { return entries(board + "/sem").size() >= 2; }, 5s));
  sim->signal(SIGTERM);
  EXPECT_EQ(sim->wait_exit(5s), 0);
  EXPECT_EQ(read_file(board + "/sysop.cfg"), "the sysop's own\n");
  EXPECT_EQ(entries(board), std::set<std::string>{"sysop.cfg"});
}

TEST_F(SimulatorTest, RefusesWhatItCannotRun) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"no board", {}},
      {"a board that is not there", {"no-such-dir", "1"}},
      {"a speed that is not a number", {".", "fast"}},
      {"a speed of 0", {".", "0"}},
      {"a speed beyond 100", {".", "101"}},
      {"no nodes", {"-n", "0", ".", "1"}},
      {"more nodes than 250", {"-n", "251", ".", "1"}},
      {"a node count that is not a number", {"-n", "12x", ".", "1"}},
      {"a node count of nothing", {"-n", "", ".", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions o;
    o.program = simulate_script;
    o.args = c.args;
    o.cwd = elsewhere;
    PtySession sim(o);
    EXPECT_EQ(sim.wait_exit(5s), 2);
    EXPECT_TRUE(sim.screen().contains("simulate")) << sim.screen().dump();
    EXPECT_TRUE(entries(elsewhere).empty());
  }
}

// ---------------------------------------------------------------------------
// make demo: run-demo with the real monitor on a terminal.

// The temporary board run-demo made under tmpdir, once it is there.
std::string demo_board(const std::string& tmpdir) {
  const std::set<std::string> made = entries(tmpdir);
  return made.size() == 1 ? tmpdir + "/" + *made.begin() : "";
}

// The caller's name (first and last) node n's door file on the board holds
// at this moment, or empty when there is none whole.
std::vector<std::string> caller_on(const std::string& board, int n) {
  bool found = false;
  const std::string text = read_whole(node_dir(board, n) + "/" + names_of(n).door, found);
  std::vector<std::string> lines;
  if (!found || !door_problem(text, n == upper_case_node, lines).empty()) return {};
  return {lines[6], lines[7]};
}

// A cell of node n's row on the list.
std::string list_cell(const VtermScreen& screen, int n, list_field f) {
  const ListColumn& c = list_columns[f];
  return trimmed(screen.text(c.x, list_first_row + n - 1, c.width));
}

// Some node shows " IN USE " and the name its door file on the board holds
// at this moment: in its panel (the first name) up to four nodes, on its row
// of the list (first and last, cut to the column) above four.
bool shows_a_caller(const VtermScreen& screen, const std::string& board, int nodes) {
  for (int n = 1; n <= nodes; ++n) {
    const std::vector<std::string> caller = caller_on(board, n);
    if (caller.empty()) continue;
    if (nodes > 4) {
      std::string name = caller[0] + (caller[1].empty() ? "" : " " + caller[1]);
      name = trimmed(name.substr(0, static_cast<std::size_t>(list_columns[list_caller].width)));
      if (list_cell(screen, n, list_status) == "IN USE" &&
          list_cell(screen, n, list_caller) == name)
        return true;
      continue;
    }
    if (!label_shows(screen, n, " IN USE ")) continue;
    const std::string& first = caller[0];
    if (text_at(screen, field_at(n, first_name), static_cast<int>(first.size())) == first)
      return true;
  }
  return false;
}

// The list shows nodes 1 to `nodes`, one a row in order, each with a label,
// and no row after the last.
bool lists_every_node(const VtermScreen& screen, int nodes) {
  for (int n = 1; n <= nodes; ++n) {
    const std::string label = list_cell(screen, n, list_status);
    if (list_cell(screen, n, list_node) != std::to_string(n) ||
        (label != "READY!" && label != "IN USE" && label != "OFF-HOOK"))
      return false;
  }
  return list_cell(screen, nodes + 1, list_node).empty();
}

struct DemoCase {
  const char* name;
  const char* keys;
  const char* prompt;  // waited for before the answer, when there is one
  const char* answer;
  int status;
  int nodes = 4;  // make demo NODES=; 4 is the default, given as no -n
};

void PrintTo(const DemoCase& c, std::ostream* os) { *os << c.name; }

class DemoTest : public ::testing::TestWithParam<DemoCase> {};

TEST_P(DemoTest, ShowsCallersAndLeavesNothingBehind) {
  const DemoCase& c = GetParam();
  TempDir dir;
  dir.mkdir("tmp");
  const std::string tmpdir = dir / "tmp";
  PtyOptions o;
  o.program = run_demo_script;
  o.args = {NODEWATCH_BINARY, "4"};
  if (c.nodes != 4) o.args.insert(o.args.begin(), {"-n", std::to_string(c.nodes)});
  o.cwd = dir.path();
  o.env = {"TMPDIR=" + tmpdir};
  PtySession demo(o);

  if (c.nodes > 4)
    ASSERT_TRUE(
        demo.wait_until([&] { return lists_every_node(demo.screen(), c.nodes); }, passes(1)))
        << demo.screen().dump();
  else
    ASSERT_TRUE(demo.wait_for_text_at(key_hint_at.x, key_hint_at.y, key_hint, passes(1)))
        << demo.screen().dump();
  const std::string board = demo_board(tmpdir);
  ASSERT_NE(board, "") << "no single board directory under TMPDIR";
  EXPECT_TRUE(entries(board).count("kelvaret.ans"));
  EXPECT_TRUE(
      demo.wait_until([&] { return shows_a_caller(demo.screen(), board, c.nodes); }, passes(5)))
      << demo.screen().dump();

  demo.send(c.keys);
  if (*c.prompt) {
    EXPECT_TRUE(demo.wait_for_text(c.prompt, passes(1))) << demo.screen().dump();
    demo.send(c.answer);
  }
  EXPECT_EQ(demo.wait_exit(passes(2)), c.status) << demo.screen().dump();
  std::string report;
  EXPECT_TRUE(none_left_in_session(demo.pid(), report)) << report;
  EXPECT_TRUE(entries(tmpdir).empty()) << "the board directory was not removed";
}

const DemoCase demo_cases[] = {
    {"quit_with_q_then_y", "q", "Are You Sure? Y/N", "y", 0},
    // The monitor dies of the interrupt; the script cleans up after it and
    // passes its status on.
    {"interrupted_with_ctrl_c", "\x03", "", "", 128 + SIGINT},
    {"interrupted_with_ctrl_backslash", "\x1c", "", "", 128 + SIGQUIT},
    // make demo NODES=12: twelve nodes on the list, the simulator's callers
    // on them, quit from the list as from the panels.
    {"twelve_nodes_on_the_list", "q", "Are You Sure? Y/N", "y", 0, 12},
};
INSTANTIATE_TEST_SUITE_P(Demo, DemoTest, ::testing::ValuesIn(demo_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The monitor's first pass already finds a live board: the four labels reach
// the terminal together, and none of them is OFF-HOOK.
TEST(DemoScript, TheFirstPassShowsABoardInUse) {
  TempDir dir;
  dir.mkdir("tmp");
  PtyOptions o;
  o.program = run_demo_script;
  o.args = {NODEWATCH_BINARY};
  o.cwd = dir.path();
  o.env = {"TMPDIR=" + (dir / "tmp")};
  PtySession demo(o);
  auto drawn = [&](int n) {
    const std::string label = text_at(demo.screen(), places_of(n).label, label_width);
    return label == " READY! " || label == " IN USE " || label == "OFF-HOOK";
  };
  ASSERT_TRUE(
      demo.wait_until([&] { return drawn(1) && drawn(2) && drawn(3) && drawn(4); }, passes(1)))
      << demo.screen().dump();
  for (int n = 1; n <= 4; ++n)
    EXPECT_NE(text_at(demo.screen(), places_of(n).label, label_width), "OFF-HOOK")
        << "node " << n << "\n"
        << demo.screen().dump();
  demo.send("\x03");
  EXPECT_EQ(demo.wait_exit(passes(1)), 128 + SIGINT);
}

// make demo ARGS=...: what follows the speed goes to the monitor, a count
// among it included.
TEST(DemoScript, PassesOptionsOnToTheMonitor) {
  TempDir dir;
  dir.mkdir("tmp");
  const std::string log = dir / "callers.log";
  PtyOptions o;
  o.program = run_demo_script;
  o.args = {NODEWATCH_BINARY, "1", "--log=" + log, "2"};
  o.cwd = dir.path();
  o.env = {"TMPDIR=" + (dir / "tmp")};
  PtySession demo(o);
  ASSERT_TRUE(demo.wait_until(
      [&] {
        const std::string label = text_at(demo.screen(), places_of(2).label, label_width);
        return label == " READY! " || label == " IN USE ";
      },
      passes(1)))
      << demo.screen().dump();
  EXPECT_TRUE(std::filesystem::exists(log)) << "--log was not given to the monitor";
  for (int n = 3; n <= 4; ++n) {
    const std::string label = text_at(demo.screen(), places_of(n).label, label_width);
    EXPECT_TRUE(label != " READY! " && label != " IN USE " && label != "OFF-HOOK")
        << "node " << n << " watched: the count 2 was not given";
  }
  demo.send("\x03");
  EXPECT_EQ(demo.wait_exit(passes(1)), 128 + SIGINT);
}

// The monitor fits 80x24 (its row 25 holds nothing of its own): the script
// warns, and waits for the warning to be read, only on a smaller terminal.
TEST(DemoScript, WarnsOfATerminalSmallerThan80x24) {
  struct Case {
    int columns, rows;
    bool warns;
  };
  const Case cases[] = {{80, 24, false}, {80, 25, false}, {80, 23, true}, {79, 24, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    TempDir dir;
    dir.mkdir("tmp");
    PtyOptions o;
    o.program = run_demo_script;
    o.args = {NODEWATCH_BINARY, "4"};
    o.cwd = dir.path();
    o.env = {"TMPDIR=" + (dir / "tmp")};
    o.columns = c.columns;
    o.rows = c.rows;
    PtySession demo(o);
    // The monitor's own word on a small terminal takes the key hint's row.
    ASSERT_TRUE(demo.wait_for_text(c.warns ? "nodewatch needs 80x24" : key_hint, passes(1) + 3s))
        << demo.screen().dump();
    const std::string warning = "run-demo: this terminal is " + std::to_string(c.columns) + "x" +
                                std::to_string(c.rows) + "; nodewatch needs at least 80x24.";
    EXPECT_EQ(demo.output().find(warning) != std::string::npos, c.warns) << demo.output();
    demo.send("\x03");
    EXPECT_EQ(demo.wait_exit(passes(1)), 128 + SIGINT);
  }
}

// What run-demo cannot run it refuses before it makes a board.
TEST(DemoScript, RefusesWhatItCannotRunAndMakesNoBoard) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // the monitor "" is the real one
    int status;
    const char* message;
  };
  const std::string nodes_message = "NODES must be a number of nodes from 1 to 250";
  const Case cases[] = {
      {"without the monitor", {"no-nodewatch-here"}, 1, "no nodewatch program"},
      {"no nodes", {"-n", "0", ""}, 2, nodes_message.c_str()},
      {"more nodes than 250", {"-n", "251", ""}, 2, nodes_message.c_str()},
      {"a node count that is not a number", {"-n", "twelve", ""}, 2, nodes_message.c_str()},
      {"a node count of nothing", {"-n", "", ""}, 2, nodes_message.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.mkdir("tmp");
    PtyOptions o;
    o.program = run_demo_script;
    o.args = c.args;
    if (o.args.back().empty())
      o.args.back() = NODEWATCH_BINARY;
    else
      o.args.back() = dir / o.args.back();
    o.cwd = dir.path();
    o.env = {"TMPDIR=" + (dir / "tmp")};
    PtySession demo(o);
    EXPECT_EQ(demo.wait_exit(5s), c.status);
    EXPECT_TRUE(demo.screen().contains(c.message)) << demo.screen().dump();
    EXPECT_TRUE(entries(dir / "tmp").empty());
  }
}

}  // namespace
