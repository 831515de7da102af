#include "outputs/hook_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "sessions/json_text.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = HookRunner::Clock;

CallerRecord john() { return {"JOHN", "SMITH", "PERTH, WA", 100, 45}; }

Event state_event(int node, std::int64_t time = 1798229643) {
  Event e;
  e.kind = EventKind::state;
  e.time = time;
  e.node = node;
  e.state = NodeState::in_use;
  e.previous = NodeState::ready;
  return e;
}

HookSettings settings_for(const std::string& command) {
  HookSettings s;
  s.command = command;
  s.environment = {"PATH=/usr/bin:/bin", "TZ=UTC0", "NODEWATCH_STATE=left over"};
  return s;
}

// Services the runner, on the real clock or at a time held still, until it
// is idle or ten seconds have passed; true when it went idle.
bool run_until_idle(HookRunner& runner, std::optional<Clock::time_point> held = std::nullopt) {
  const auto give_up = Clock::now() + 10s;
  while (Clock::now() < give_up) {
    const auto problem = runner.service(held.value_or(Clock::now()));
    EXPECT_FALSE(problem) << *problem;
    if (runner.idle()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Waits, up to ten seconds, for a file the command makes.
bool wait_for_file(const std::string& path) {
  const auto give_up = Clock::now() + 10s;
  while (!exists(path) && Clock::now() < give_up) std::this_thread::sleep_for(5ms);
  return exists(path);
}

// The process id a command wrote (echo $$ > pid), once its whole line is
// there: the shell makes the file before it writes the line. -1 when it
// did not come within ten seconds.
pid_t wait_for_pid(const std::string& path) {
  const auto give_up = Clock::now() + 10s;
  while (Clock::now() < give_up) {
    if (exists(path)) {
      const std::string line = read_file(path);
      if (!line.empty() && line.back() == '\n') return std::stoi(line);
    }
    std::this_thread::sleep_for(5ms);
  }
  return -1;
}

// Whether a process of the group still runs (an orphan the system has not
// reaped yet does not count).
bool process_group_alive(pid_t group) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t parent = 0, process_group = 0;
    if (rest >> state >> parent >> process_group && process_group == group && state != 'Z')
      return true;
  }
  return false;
}

// Whether the group is gone within two seconds: a process killed while
// another holds its CPU ends only once it runs again, as on a busy machine.
bool process_group_ends(pid_t group) {
  const auto give_up = Clock::now() + 2s;
  while (process_group_alive(group)) {
    if (Clock::now() >= give_up) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The event reaches the command through its environment and standard input
// alone: each field the event has, none it lacks, nothing left over from
// ours, and every text without a control character.
TEST(HookRunner, TheEventIsInTheEnvironmentAndOnStandardInput) {
  Event start;
  start.kind = EventKind::start;
  start.time = 1798229643;
  start.nodes = 4;
  Event logon;
  logon.kind = EventKind::logon;
  logon.time = 1798229643;
  logon.node = 2;
  logon.session = Session{2, john(), 1798229643, true};
  Event logoff = logon;
  logoff.kind = EventKind::logoff;
  logoff.session = Session{2, john(), 1798229643 - 1260, false};
  logoff.until = logoff.time;
  logoff.reason = EndReason::next_caller;
  // The clock set back a minute before the session's start while it went on.
  Event set_back = logoff;
  set_back.session->since = logoff.time + 60;
  Event hostile = logon;
  hostile.session->caller = {"$(touch pwned)`touch pwned`;touch pwned;'\"", "a\nb\x1b[2J\x7f\x01",
                             "\x81 \x9b", 1, 2};

  const std::string time = "NODEWATCH_TIME=2026-12-25T20:14:03+00:00\n";
  const std::string caller =
      "NODEWATCH_FIRST_NAME=JOHN\nNODEWATCH_LAST_NAME=SMITH\nNODEWATCH_LOCATION=PERTH, "
      "WA\nNODEWATCH_SECURITY_LEVEL=100\nNODEWATCH_MINUTES_LEFT=45\n";
  struct Case {
    const char* name;
    Event event;
    std::string variables;  // all but NODEWATCH_JSON, as env prints them, sorted
  };
  const Case cases[] = {
      {"start", start, "NODEWATCH_EVENT=start\n" + time},
      {"state", state_event(3),
       "NODEWATCH_EVENT=state\nNODEWATCH_NODE=3\nNODEWATCH_PREVIOUS=ready\nNODEWATCH_STATE=in "
       "use\n" +
           time},
      {"logon", logon,
       "NODEWATCH_EVENT=logon\n" + caller.substr(0, caller.find("NODEWATCH_LAST")) +
           "NODEWATCH_LAST_NAME=SMITH\nNODEWATCH_LOCATION=PERTH, WA\n"
           "NODEWATCH_MINUTES_LEFT=45\nNODEWATCH_NODE=2\nNODEWATCH_SECURITY_LEVEL=100\n"
           "NODEWATCH_SINCE=2026-12-25T20:14:03+00:00\n" +
           time},
      {"logoff", logoff,
       "NODEWATCH_EVENT=logoff\nNODEWATCH_FIRST_NAME=JOHN\nNODEWATCH_LAST_NAME=SMITH\n"
       "NODEWATCH_LOCATION=PERTH, WA\nNODEWATCH_MINUTES_LEFT=45\nNODEWATCH_NODE=2\n"
       "NODEWATCH_REASON=next caller\nNODEWATCH_SECONDS=1260\nNODEWATCH_SECURITY_LEVEL=100\n"
       "NODEWATCH_SINCE=2026-12-25T19:53:03+00:00\n" +
           time + "NODEWATCH_UNTIL=2026-12-25T20:14:03+00:00\n"},
      {"a logoff after the clock was set back lasted 0 seconds", set_back,
       "NODEWATCH_EVENT=logoff\nNODEWATCH_FIRST_NAME=JOHN\nNODEWATCH_LAST_NAME=SMITH\n"
       "NODEWATCH_LOCATION=PERTH, WA\nNODEWATCH_MINUTES_LEFT=45\nNODEWATCH_NODE=2\n"
       "NODEWATCH_REASON=next caller\nNODEWATCH_SECONDS=0\nNODEWATCH_SECURITY_LEVEL=100\n"
       "NODEWATCH_SINCE=2026-12-25T20:15:03+00:00\n" +
           time + "NODEWATCH_UNTIL=2026-12-25T20:14:03+00:00\n"},
      {"a hostile name runs nothing", hostile,
       "NODEWATCH_EVENT=logon\n"
       "NODEWATCH_FIRST_NAME=$(touch pwned)`touch pwned`;touch pwned;'\"\n"
       "NODEWATCH_LAST_NAME=a\xe2\x97\x99"
       "b\xe2\x86\x90[2J\xe2\x8c\x82\xe2\x98\xba\n"
       "NODEWATCH_LOCATION=\xc3\xbc \xc2\xa2\nNODEWATCH_MINUTES_LEFT=2\nNODEWATCH_NODE=2\n"
       "NODEWATCH_SECURITY_LEVEL=1\nNODEWATCH_SINCE=2026-12-25T20:14:03+00:00\n" +
           time},
  };
  (void)caller;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    HookRunner runner(
        settings_for("cd " + dir.path() +
                     " && env | grep ^NODEWATCH_ | grep -v ^NODEWATCH_JSON= | LC_ALL=C sort > vars"
                     " && printf '%s\\n' \"$NODEWATCH_JSON\" > json && cat > stdin"));
    runner.add(c.event);
    ASSERT_TRUE(run_until_idle(runner));
    EXPECT_EQ(read_file(dir / "vars"), c.variables);
    EXPECT_EQ(read_file(dir / "json"), event_line(c.event) + "\n");
    EXPECT_EQ(read_file(dir / "stdin"), event_line(c.event) + "\n");
    EXPECT_FALSE(exists(dir / "pwned"));
  }
}

TEST(HookRunner, CommandsRunOneAtATimeInTheOrderOfTheEvents) {
  TempDir dir;
  HookRunner runner(settings_for("echo \"start $NODEWATCH_NODE\" >> " + dir.path() +
                                 "/log; sleep 0.02; echo end >> " + dir.path() + "/log"));
  for (int node = 1; node <= 5; ++node) runner.add(state_event(node));
  ASSERT_TRUE(run_until_idle(runner));
  EXPECT_EQ(read_file(dir / "log"),
            "start 1\nend\nstart 2\nend\nstart 3\nend\nstart 4\nend\nstart 5\nend\n");
  EXPECT_EQ(runner.dropped_total(), 0u);
}

// Past the queue's limit the oldest waiting event goes; the next one that
// runs says how many went before it.
TEST(HookRunner, AFullQueueDropsTheOldestAndTellsTheNextCommand) {
  TempDir dir;
  HookSettings s = settings_for("cd " + dir.path() +
                                " && while [ ! -e go ]; do sleep 0.01; done;"
                                " printf '%s\\n' \"$NODEWATCH_JSON\" >> log");
  s.queue_limit = 3;
  HookRunner runner(s);
  runner.add(state_event(1));
  ASSERT_FALSE(runner.service(Clock::now()));  // node 1's command runs, waiting for go
  for (int node = 2; node <= 7; ++node) runner.add(state_event(node));
  dir.write("go", "");
  ASSERT_TRUE(run_until_idle(runner));
  Event fifth = state_event(5);
  fifth.dropped = 3;
  EXPECT_EQ(read_file(dir / "log"), event_line(state_event(1)) + "\n" + event_line(fifth) + "\n" +
                                        event_line(state_event(6)) + "\n" +
                                        event_line(state_event(7)) + "\n");
  EXPECT_EQ(runner.dropped_total(), 3u);
}

// A command past its time limit gets SIGTERM to its process group; one that
// ignores it, SIGKILL two seconds later; then the next command runs.
TEST(HookRunner, ACommandPastItsTimeLimitIsEndedWithItsProcessGroup) {
  struct Case {
    const char* name;
    const char* command;
    std::chrono::seconds ended_by;  // after the start: 30 by SIGTERM, 32 by SIGKILL
  };
  const Case cases[] = {
      {"one that takes SIGTERM", "sleep 1000 & echo $$ > pid; wait", 30s},
      {"one that ignores SIGTERM", "trap '' TERM; sleep 1000 & echo $$ > pid; wait; wait", 32s},
      // The shell takes SIGTERM and ends; what it forked, a script that
      // ignores it, is still there and must not be forgotten.
      {"one whose child ignores SIGTERM",
       "sh -c \"trap '' TERM; sleep 1000\" & echo $$ > pid; wait", 32s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Only the first event's command takes its time.
    HookRunner runner(settings_for("cd " + dir.path() + " && if [ $NODEWATCH_NODE = 1 ]; then " +
                                   c.command + "; else touch next; fi"));
    runner.add(state_event(1));
    runner.add(state_event(2));
    const Clock::time_point start = Clock::now();
    ASSERT_FALSE(runner.service(start));
    const pid_t group = wait_for_pid(dir / "pid");
    ASSERT_GT(group, 0);

    // Nothing is ended before its time.
    const auto still_there_at = [&](Clock::time_point at) {
      runner.service(at);
      std::this_thread::sleep_for(200ms);
      runner.service(at);
      return process_group_alive(group);
    };
    EXPECT_TRUE(still_there_at(start + 29s));
    EXPECT_TRUE(runner.take_failures().empty());
    if (c.ended_by > 30s) {
      EXPECT_TRUE(still_there_at(start + 30s));  // SIGTERM, ignored
      EXPECT_TRUE(still_there_at(start + 31s));
    }
    ASSERT_TRUE(run_until_idle(runner, start + c.ended_by));
    EXPECT_TRUE(process_group_ends(group));
    EXPECT_TRUE(wait_for_file(dir / "next"));  // the second event's command ran
    const std::vector<std::string> failures = runner.take_failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("was ended at its time limit of 30 s"), std::string::npos)
        << failures[0];
  }
}

// Each command that fails is told: the command, how it ended and the first
// line of its standard error (which still reaches the output, whole); one
// that succeeds is not.
TEST(HookRunner, EachFailureIsToldWithTheFirstLineOfItsStandardError) {
  struct Case {
    const char* name;
    std::string command;
    std::string told;  // empty: no failure
  };
  const std::string long_line(300, 'x');
  const Case cases[] = {
      {"an exit status", "echo 'NTFY_URL is not set' >&2; echo more >&2; exit 3",
       "the event command 'echo 'NTFY_URL is not set' >&2; echo more >&2; exit 3' (state) "
       "exited with status 3: NTFY_URL is not set"},
      {"a signal", "kill -KILL $$", "(state) was killed by signal 9 (SIGKILL)"},
      {"a control character and a long line", "printf '\033[2J" + long_line + "\n' >&2; exit 1",
       "exited with status 1: ?[2J" + long_line.substr(0, 196)},
      {"success, with a word on standard error", "echo fine >&2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const int output = open((dir / "output").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    HookSettings s = settings_for(c.command);
    s.output_fd = output;
    HookRunner runner(s);
    runner.add(state_event(1));
    ASSERT_TRUE(run_until_idle(runner));
    const std::vector<std::string> failures = runner.take_failures();
    if (c.told.empty()) {
      EXPECT_TRUE(failures.empty()) << failures[0];
      EXPECT_EQ(read_file(dir / "output"), "fine\n");
    } else {
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_NE(failures[0].find(c.told), std::string::npos) << failures[0];
      EXPECT_EQ(runner.failed_total(), 1u);
    }
    close(output);
  }
}

// What a running process has open: each descriptor's number and what it
// is (a path, "pipe:[…]", …).
std::map<int, std::string> open_descriptors(pid_t pid) {
  std::map<int, std::string> open;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    open[std::stoi(entry.path().filename().string())] = ec ? "?" : target.string();
  }
  return open;
}

TEST(HookRunner, TheCommandHasNoTerminalAndNoneOfOurDescriptors) {
  struct Case {
    const char* name;
    bool to_file;  // its output to a file of ours, or to /dev/null
  };
  for (const Case c : {Case{"output to a file", true}, Case{"output to /dev/null", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A descriptor of ours that a child would inherit, were it not closed.
    const int ours = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(ours, 0);
    const int output =
        open((dir / "output").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);
    HookSettings s =
        settings_for("cd " + dir.path() +
                     " && read -r pid comm state ppid group session tty rest < /proc/$$/stat"
                     " && echo \"$((pid == group)) $((pid == session)) $tty\" > ids"
                     " && echo out && echo err >&2 && echo $$ > pid"
                     " && while [ ! -e go ]; do sleep 0.01; done");
    if (c.to_file) s.output_fd = output;
    HookRunner runner(s);
    runner.add(state_event(1));
    ASSERT_FALSE(runner.service(Clock::now()));
    const pid_t shell = wait_for_pid(dir / "pid");
    ASSERT_GT(shell, 0);

    // Its own process group and session, and no controlling terminal.
    EXPECT_EQ(read_file(dir / "ids"), "1 1 0\n");
    // Standard input a pipe, output where asked, error a pipe of ours (which
    // passes it on there), and nothing more than the shell's own copies of
    // those.
    std::map<int, std::string> open = open_descriptors(shell);
    const std::string where = c.to_file ? dir / "output" : "/dev/null";
    EXPECT_EQ(open[0].rfind("pipe:", 0), 0u) << open[0];
    EXPECT_EQ(open[1], where);
    EXPECT_EQ(open[2].rfind("pipe:", 0), 0u) << open[2];
    EXPECT_NE(open[2], open[0]);
    for (const auto& [fd, target] : open) {
      SCOPED_TRACE(fd);
      EXPECT_TRUE(target == open[0] || target == open[2] || target == where) << target;
    }
    dir.write("go", "");
    ASSERT_TRUE(run_until_idle(runner));
    EXPECT_EQ(read_file(dir / "output"), c.to_file ? "out\nerr\n" : "");
    close(ours);
    close(output);
  }
}

// At stop what waits still runs, within the time given; what cannot finish
// in it is ended, and what never ran counts as dropped.
TEST(HookRunner, FinishRunsWhatWaitsWithinItsBudget) {
  TempDir dir;
  HookRunner quick(settings_for("echo $NODEWATCH_NODE >> " + dir.path() + "/log"));
  for (int node = 1; node <= 3; ++node) quick.add(state_event(node));
  EXPECT_TRUE(quick.finish(5s).empty());
  EXPECT_TRUE(quick.idle());
  EXPECT_EQ(read_file(dir / "log"), "1\n2\n3\n");

  // The budget is the whole stop's, not each command's: on a clock that
  // stands still until the first command has started and then moves 100 ms
  // at each look, finish is done at its first look past the 300 ms, however
  // long the machine takes over each look.
  HookSettings stuck = settings_for("cd " + dir.path() + " && echo $$ > pid && exec sleep 1000");
  const Clock::time_point began = Clock::now();
  Clock::time_point looked = began;
  stuck.clock = [&looked, pid = dir / "pid"] {
    std::error_code unknown;
    if (std::filesystem::file_size(pid, unknown) > 0 && !unknown) looked += 100ms;
    return looked;
  };
  HookRunner slow(stuck);
  for (int node = 1; node <= 3; ++node) slow.add(state_event(node));
  EXPECT_TRUE(slow.finish(300ms).empty());
  EXPECT_LE(looked - began, 300ms + 100ms) << "the budget was taken more than once";
  EXPECT_TRUE(slow.idle());
  EXPECT_EQ(slow.dropped_total(), 2u);
  ASSERT_TRUE(exists(dir / "pid"));
  EXPECT_TRUE(process_group_ends(std::stoi(read_file(dir / "pid"))));
}

TEST(HookRunner, ACommandStillRunningIsEndedWithTheRunner) {
  TempDir dir;
  pid_t group = 0;
  {
    HookRunner runner(settings_for("cd " + dir.path() + " && echo $$ > pid && sleep 1000"));
    runner.add(state_event(1));
    ASSERT_FALSE(runner.service(Clock::now()));
    group = wait_for_pid(dir / "pid");
    ASSERT_GT(group, 0);
    EXPECT_GE(runner.wake_fd(), 0);
  }
  EXPECT_TRUE(process_group_ends(group));
}

}  // namespace
