// Events on the real binary: the events file over a scripted board, the
// command of each event with its environment and standard input, names that
// must run nothing, a command that never ends, a burst, every way the
// monitor ends, and --headless with no terminal at all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/board.h"
#include "tests/support/json_value.h"

namespace {

// Each line as "event node [previous -> state] [first name] [reason]
// [(already on)]", what the tests compare; a line that is no JSON object
// shows as itself.
std::vector<std::string> summary(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& text : lines_of(path)) {
    const std::optional<Json> parsed = parse_json(text);
    if (!parsed || !parsed->is_object()) {
      out.push_back("not JSON: " + text);
      continue;
    }
    const JsonObject& l = parsed->get_object();
    std::string s = l.contains("event") ? text_of(l.at("event")) : "?";
    if (l.contains("nodes")) s += " of " + std::to_string(l.at("nodes").as_int64());
    if (l.contains("node")) s += " " + std::to_string(l.at("node").as_int64());
    if (l.contains("state")) s += " " + text_of(l.at("previous")) + " -> " + text_of(l.at("state"));
    if (l.contains("caller")) s += " " + text_of(l.at("caller").at("first_name"));
    if (l.contains("reason")) s += " " + text_of(l.at("reason"));
    if (l.contains("seen_start") && !l.at("seen_start").as_bool()) s += " (already on)";
    out.push_back(s);
  }
  return out;
}

// Waits, reading the terminal when there is one, until path has count lines.
bool wait_for_lines(PtySession* s, const std::string& path, std::size_t count,
                    std::chrono::milliseconds timeout) {
  const auto enough = [&] { return lines_of(path).size() >= count; };
  if (s) return s->wait_until(enough, timeout);
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (!enough() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(20ms);
  return enough();
}

struct Caller {
  std::string first, last, location, security, minutes;
};
std::string door_of(const Caller& c) {
  return door(c.first, c.last, c.location, c.security, c.minutes);
}

const Caller john{"JOHN", "SMITH", "PERTH, WA", "100", "45"};
const Caller mary{"MARY", "JONES", "LEEDS", "50", "30"};

bool quit(PtySession& s) {
  s.send("q");
  if (!s.wait_for_text("Are You Sure? Y/N", passes(1))) return false;
  s.send("y");
  return s.wait_exit(passes(1) + 6s) == 0;
}

TEST(Events, TheEventsFileFollowsTheBoard) {
  E2eBoard b;
  b.set(1, 'r');
  b.set(2, 'b');
  b.door_file(2, door_of(john));
  const std::string events = b.dir / "events.jsonl";
  PtySession s(b.options({"--events=" + events, "2"}));
  ASSERT_TRUE(wait_for_lines(&s, events, 2, passes(1))) << b.diagnostics(s);

  b.door_file(1, door_of(mary));
  b.set(1, 'b');
  ASSERT_TRUE(wait_for_lines(&s, events, 4, passes(2))) << b.diagnostics(s);
  b.set(2, 'r');
  ASSERT_TRUE(wait_for_lines(&s, events, 6, passes(2))) << b.diagnostics(s);
  ASSERT_TRUE(quit(s)) << b.diagnostics(s);
  EXPECT_EQ(summary(events),
            (std::vector<std::string>{"start of 2", "logon 2 JOHN (already on)",
                                      "state 1 ready -> in use", "logon 1 MARY",
                                      "logoff 2 JOHN ready (already on)", "state 2 in use -> ready",
                                      "logoff 1 MARY stop", "stop"}));
  // Times are local, with their offset, to the second.
  const Json logon = json_of(lines_of(events)[3]);
  EXPECT_EQ(logon.at("time"), logon.at("since"));
  EXPECT_TRUE(text_of(logon.at("time")).ends_with("+00:00")) << logon.at("time");
  EXPECT_EQ(logon.at("caller"),
            json_of(R"({"first_name":"MARY","last_name":"JONES","location":"LEEDS",)"
                    R"("security_level":50,"minutes_left":30})"));
}

// The command gets the event in its environment (the fields it has and no
// others, none left over from nodewatch's own) and as its standard input.
TEST(Events, TheCommandGetsTheEventInItsEnvironmentAndOnItsStandardInput) {
  E2eBoard b;
  b.set(1, 'r');
  b.dir.mkdir("hook");
  std::vector<std::string> args = {
      "--on-event=env | grep ^NODEWATCH_ | grep -v ^NODEWATCH_JSON= | LC_ALL=C sort"
      " > hook/env.$NODEWATCH_EVENT; printf '%s\\n' \"$NODEWATCH_JSON\" > "
      "hook/json.$NODEWATCH_EVENT;"
      " cat > hook/in.$NODEWATCH_EVENT",
      "--events=" + (b.dir / "events.jsonl"), "1"};
  PtyOptions o = b.options(args);
  o.env.push_back("NODEWATCH_REASON=left over");
  PtySession s(o);
  ASSERT_TRUE(wait_for_lines(&s, b.dir / "events.jsonl", 1, passes(1))) << b.diagnostics(s);
  b.door_file(1, door_of(john));
  b.set(1, 'b');
  ASSERT_TRUE(
      s.wait_until([&] { return std::filesystem::exists(b.dir / "hook/in.logon"); }, passes(2)))
      << b.diagnostics(s);
  b.set(1, 'r');
  ASSERT_TRUE(
      s.wait_until([&] { return std::filesystem::exists(b.dir / "hook/in.logoff"); }, passes(2)))
      << b.diagnostics(s);
  ASSERT_TRUE(quit(s)) << b.diagnostics(s);

  const std::vector<std::string> lines = lines_of(b.dir / "events.jsonl");
  ASSERT_EQ(lines.size(), 6u);  // start, state, logon, logoff, state, stop
  for (const char* event : {"start", "state", "logon", "logoff", "stop"}) {
    SCOPED_TRACE(event);
    const std::string in = read_file(b.dir / (std::string("hook/in.") + event));
    EXPECT_EQ(read_file(b.dir / (std::string("hook/json.") + event)), in);
    EXPECT_NE(std::find(lines.begin(), lines.end(), in.substr(0, in.size() - 1)), lines.end())
        << in;
  }
  const Json logoff = json_of(read_file(b.dir / "hook/in.logoff"));
  const std::string time = text_of(logoff.at("time")), since = text_of(logoff.at("since"));
  EXPECT_EQ(read_file(b.dir / "hook/env.logoff"),
            "NODEWATCH_EVENT=logoff\nNODEWATCH_FIRST_NAME=JOHN\nNODEWATCH_LAST_NAME=SMITH\n"
            "NODEWATCH_LOCATION=PERTH, WA\nNODEWATCH_MINUTES_LEFT=45\nNODEWATCH_NODE=1\n"
            "NODEWATCH_REASON=ready\nNODEWATCH_SECONDS=" +
                std::to_string(logoff.at("seconds").as_int64()) +
                "\nNODEWATCH_SECURITY_LEVEL=100\nNODEWATCH_SINCE=" + since +
                "\nNODEWATCH_TIME=" + time + "\nNODEWATCH_UNTIL=" + time + "\n");
  const std::string stop_time = text_of(json_of(read_file(b.dir / "hook/in.stop")).at("time"));
  EXPECT_EQ(read_file(b.dir / "hook/env.stop"),
            "NODEWATCH_EVENT=stop\nNODEWATCH_TIME=" + stop_time + "\n");
}

// What a caller puts in a door file reaches the command as text only: shell
// code in the names runs nothing, and no value holds a control character.
TEST(Events, AHostileNameRunsNothing) {
  E2eBoard b;
  b.set(1, 'r');
  PtySession s(b.options(
      {"--on-event=[ $NODEWATCH_EVENT != logon ] || printf '%s|%s|%s\\n' "
       "\"$NODEWATCH_FIRST_NAME\" \"$NODEWATCH_LAST_NAME\" \"$NODEWATCH_LOCATION\" >> names",
       "--events=" + (b.dir / "events.jsonl"), "1"}));
  ASSERT_TRUE(wait_for_lines(&s, b.dir / "events.jsonl", 1, passes(1))) << b.diagnostics(s);
  b.door_file(1, door("$(touch pwned1)`touch pwned2`", "; touch pwned3 #'\"", "\x1b[2J\a\x7f $HOME",
                      "10", "20"));
  b.set(1, 'b');
  ASSERT_TRUE(s.wait_until([&] { return std::filesystem::exists(b.dir / "names"); }, passes(2)))
      << b.diagnostics(s);
  ASSERT_TRUE(quit(s)) << b.diagnostics(s);
  EXPECT_EQ(read_file(b.dir / "names"),
            "$(touch pwned1)`touch pwned2`|; touch pwned3 #'\"|\u2190[2J\u2022\u2302 $HOME\n");
  for (const char* f : {"pwned1", "pwned2", "pwned3"})
    EXPECT_FALSE(std::filesystem::exists(b.dir / f)) << f;
  const std::string line = lines_of(b.dir / "events.jsonl").at(2);
  EXPECT_NE(line.find(R"("location":"\u001b[2J\u0007\u007f $HOME")"), std::string::npos) << line;
}

// A command that never ends holds up neither the screen nor the passes, and
// is ended at its time limit for the next one to run.
TEST(Events, ACommandThatNeverEndsIsEndedAtItsTimeLimit) {
  E2eBoard b;
  b.set(1, 'r');
  const std::string events = b.dir / "events.jsonl";
  PtySession s(b.options({"--on-event=echo $$ >> pids; exec sleep 1000", "--event-timeout=1",
                          "--events=" + events, "1"}));
  ASSERT_TRUE(s.wait_until([&] { return lines_of(b.dir / "pids").size() >= 1; }, passes(1)))
      << b.diagnostics(s);
  const pid_t first = std::stoi(lines_of(b.dir / "pids")[0]);

  b.set(1, '-');
  EXPECT_TRUE(wait_for_label(s, 1, "OFF-HOOK")) << b.diagnostics(s);
  EXPECT_TRUE(wait_for_lines(&s, events, 2, passes(1))) << b.diagnostics(s);
  // The first command ended at the limit, and the next one began.
  EXPECT_TRUE(s.wait_until([&] { return lines_of(b.dir / "pids").size() >= 2; }, passes(2)))
      << b.diagnostics(s);
  EXPECT_NE(kill(first, 0), 0) << "the first command still runs";
  b.set(1, 'r');
  EXPECT_TRUE(wait_for_label(s, 1, " READY! ")) << b.diagnostics(s);
  ASSERT_TRUE(quit(s)) << b.diagnostics(s);
  for (const std::string& pid : lines_of(b.dir / "pids")) {
    SCOPED_TRACE(pid);
    EXPECT_NE(kill(std::stoi(pid), 0), 0) << "still running after the monitor ended";
  }
}

// The quit question stops the passes, not the hook's upkeep: a command past
// its limit is ended, and reaped, while the question waits for its key.
TEST(Events, ACommandIsEndedAndReapedWhileTheQuitQuestionWaits) {
  E2eBoard b;
  b.set(1, 'r');
  // The start event's command begins with the first pass; the q typed at
  // once is read at its end, two seconds on, and the limit comes a second
  // after that, while the question waits.
  PtySession s(
      b.options({"--on-event=echo $$ >> pids; exec sleep 1000", "--event-timeout=3", "1"}));
  ASSERT_TRUE(s.wait_until([&] { return lines_of(b.dir / "pids").size() >= 1; }, passes(1)))
      << b.diagnostics(s);
  const pid_t command = std::stoi(lines_of(b.dir / "pids")[0]);
  s.send("q");
  ASSERT_TRUE(s.wait_for_text("Are You Sure? Y/N", passes(1))) << b.diagnostics(s);
  // Gone, not a zombie: only a process not yet reaped still takes a signal.
  EXPECT_TRUE(s.wait_until([&] { return kill(command, 0) != 0; }, 5s)) << b.diagnostics(s);
  EXPECT_TRUE(s.running());
  s.send("y");
  EXPECT_EQ(s.wait_exit(passes(1) + 6s), 0) << b.diagnostics(s);
}

// Many events at once reach the command one by one, in their order.
TEST(Events, ABurstArrivesInOrder) {
  E2eBoard b;
  b.set_all('r');
  const std::string events = b.dir / "events.jsonl";
  PtySession s(b.options(
      {"--on-event=printf '%s\\n' \"$NODEWATCH_JSON\" >> hook.jsonl", "--events=" + events, "4"}));
  ASSERT_TRUE(wait_for_lines(&s, events, 1, passes(1))) << b.diagnostics(s);
  const Caller callers[] = {
      john, mary, {"ANN", "LEE", "PARIS", "20", "30"}, {"BOB", "KING", "ROME", "30", "60"}};
  for (int n = 1; n <= 4; ++n) b.door_file(n, door_of(callers[n - 1]));
  b.set_all('b');
  ASSERT_TRUE(wait_for_lines(&s, events, 9, passes(2))) << b.diagnostics(s);
  b.set_all('-');
  ASSERT_TRUE(wait_for_lines(&s, events, 17, passes(2))) << b.diagnostics(s);
  ASSERT_TRUE(quit(s)) << b.diagnostics(s);
  EXPECT_EQ(lines_of(events).size(), 18u);
  EXPECT_EQ(lines_of(b.dir / "hook.jsonl"), lines_of(events));
}

// However the monitor ends, the sessions still open end first, then stop.
TEST(Events, EveryWayOutEndsTheOpenSessionsFirst) {
  struct Case {
    const char* name;
    std::function<void(PtySession&)> end;
    int status;
  };
  const Case cases[] = {
      {"q, then y",
       [](PtySession& s) { s.send("q"), s.wait_for_text("Are You Sure? Y/N"), s.send("y"); }, 0},
      {"Ctrl-C", [](PtySession& s) { s.send("\x03"); }, 128 + SIGINT},
      {"SIGTERM", [](PtySession& s) { s.signal(SIGTERM); }, 128 + SIGTERM},
      {"SIGHUP", [](PtySession& s) { s.signal(SIGHUP); }, 128 + SIGHUP},
      {"SIGTERM at the quit question",
       [](PtySession& s) { s.send("q"), s.wait_for_text("Are You Sure? Y/N"), s.signal(SIGTERM); },
       128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.set(1, 'b');
    b.door_file(1, door_of(john));
    const std::string events = b.dir / "events.jsonl";
    PtySession s(b.options({"--events=" + events, "1"}));
    ASSERT_TRUE(wait_for_lines(&s, events, 2, passes(1))) << b.diagnostics(s);
    c.end(s);
    EXPECT_EQ(s.wait_exit(passes(1)), c.status) << b.diagnostics(s);
    EXPECT_TRUE(same_terminal_modes(s.slave_modes(), s.initial_modes()));
    EXPECT_EQ(summary(events),
              (std::vector<std::string>{"start of 1", "logon 1 JOHN (already on)",
                                        "logoff 1 JOHN stop (already on)", "stop"}));
  }
}

TEST(Events, WhatCannotBeUsedIsRefusedBeforeAnythingIsDrawn) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string error;  // the line on standard error, without the program's name
  };
  const Case cases[] = {
      {"standard output without --headless",
       {"--events=-", "2"},
       2,
       "--events=- (standard output) needs --headless: the monitor draws there (nodewatch "
       "--help lists the options)"},
      {"--headless with nothing to report to",
       {"--headless", "2"},
       2,
       "--headless needs --events, --on-event, --log, --status-file, --mqtt or --metrics-file: "
       "it has nothing else to report to (nodewatch --help lists the options)"},
      {"a time limit of 0",
       {"--event-timeout=0", "--events=x", "2"},
       2,
       "--event-timeout takes 1 to 86400 seconds, not '0' (nodewatch --help lists the options)"},
      {"an events file in no directory",
       {"--events=missing/events.jsonl", "2"},
       1,
       "cannot open the events file missing/events.jsonl: No such file or directory"},
      // Two outputs on one file destroy each other: the status file would
      // replace the log, or every call be logged twice.
      {"the log as the status file",
       {"--log=callers.log", "--status-file=callers.log", "2"},
       2,
       "--log=callers.log and --status-file=callers.log are one file: each output needs a file "
       "of its own"},
      {"the events file as the log, by another name",
       {"--events=logs/../callers.log", "--log=./callers.log", "2"},
       2,
       "--events=logs/../callers.log and --log=./callers.log are one file: each output needs a "
       "file of its own"},
      {"the status file as the events file, by a hard link",
       {"--events=events.jsonl", "--status-file=linked.json", "2"},
       2,
       "--events=events.jsonl and --status-file=linked.json are one file: each output needs a "
       "file of its own"},
      {"the metrics file as the status file",
       {"--status-file=nodewatch.prom", "--metrics-file=./nodewatch.prom", "2"},
       2,
       "--status-file=nodewatch.prom and --metrics-file=./nodewatch.prom are one file: each "
       "output needs a file of its own"},
      {"an output given twice",
       {"--events=a.jsonl", "--events=b.jsonl", "2"},
       2,
       "--events is given twice: each output takes one file (nodewatch --help lists the "
       "options)"},
      {"the command given twice",
       {"--on-event=true", "--on-event=false", "2"},
       2,
       "--on-event is given twice: each output takes one command (nodewatch --help lists the "
       "options)"},
      // The terminal being drawn on, by any name.
      {"the events file on /dev/tty",
       {"--events=/dev/tty", "2"},
       2,
       "--events=/dev/tty is the terminal the monitor draws on"},
      {"the caller log on /dev/tty",
       {"--log=/dev/tty", "2"},
       2,
       "--log=/dev/tty is the terminal the monitor draws on"},
      {"the status file on /dev/stdout",
       {"--status-file=/dev/stdout", "2"},
       2,
       "--status-file=/dev/stdout is the terminal the monitor draws on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.dir.mkdir("logs");
    b.dir.write("events.jsonl", "");
    ASSERT_EQ(link((b.dir / "events.jsonl").c_str(), (b.dir / "linked.json").c_str()), 0);
    PtySession s(b.options(c.args));
    EXPECT_EQ(s.wait_exit(5s), c.status);
    EXPECT_EQ(s.output(), "") << "drawn";
    EXPECT_EQ(read_file(b.dir / "stderr.txt"), "nodewatch: " + c.error + "\n");
  }
}

// Where a headless run's standard output and error go instead of the files
// out and err: a descriptor of the test's (a pipe), or none (closed).
struct Streams {
  static constexpr int file = -2, closed = -1;
  int out = file;
  int err = file;
};

// --headless on its own, as a service runs it: no terminal at all, no TERM,
// standard input /dev/null, its output to files.
struct Headless {
  pid_t pid = -1;
  std::string out, err;

  Headless(const E2eBoard& b, std::vector<std::string> args, Streams streams = {})
      : out(b.dir / "out"), err(b.dir / "err") {
    args.insert(args.begin(), NODEWATCH_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC"};
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
      env.push_back(std::string("ASAN_OPTIONS=") + asan);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const auto stream = [&](int fd, int given, const std::string& path) {
      if (given == Streams::file)
        posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
      else if (given == Streams::closed)
        posix_spawn_file_actions_addclose(&actions, fd);
      else
        posix_spawn_file_actions_adddup2(&actions, given, fd);
    };
    stream(1, streams.out, out);
    stream(2, streams.err, err);
    posix_spawn_file_actions_addchdir_np(&actions, b.path().c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  ~Headless() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  // The exit status, or -1 when it has not ended in time.
  int wait_exit(std::chrono::milliseconds timeout) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < give_up) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
};

TEST(Headless, WithNoTerminalAtAllEndsOnSigtermOrSigintAfterTheStopEvents) {
  struct Case {
    const char* name;
    int sig;
    bool to_stdout;  // --events=- rather than a file
  };
  for (const Case& c :
       {Case{"SIGTERM, a file", SIGTERM, false}, Case{"SIGINT, standard output", SIGINT, true}}) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.set(1, 'b');
    b.door_file(1, door_of(john));
    b.set(2, 'r');
    const std::string events = c.to_stdout ? b.dir / "out" : b.dir / "events.jsonl";
    Headless h(b, {"--headless", c.to_stdout ? "--events=-" : "--events=" + events, "2"});
    ASSERT_TRUE(wait_for_lines(nullptr, events, 2, passes(1)));
    b.door_file(2, door_of(mary));
    b.set(2, 'b');
    ASSERT_TRUE(wait_for_lines(nullptr, events, 4, passes(2)));
    kill(h.pid, c.sig);
    EXPECT_EQ(h.wait_exit(5s), 0);
    EXPECT_EQ(summary(events), (std::vector<std::string>{"start of 2", "logon 1 JOHN (already on)",
                                                         "state 2 ready -> in use", "logon 2 MARY",
                                                         "logoff 1 JOHN stop (already on)",
                                                         "logoff 2 MARY stop", "stop"}));
    EXPECT_EQ(read_file(h.err), "");
  }
}

// logrotate moves the file away and sends SIGHUP: what follows goes to a new
// file of the old name, and no line is lost or cut.
TEST(Headless, SighupReopensTheEventsFile) {
  E2eBoard b;
  b.set(1, 'r');
  const std::string events = b.dir / "events.jsonl";
  Headless h(b, {"--headless", "--events=" + events, "1"});
  ASSERT_TRUE(wait_for_lines(nullptr, events, 1, passes(1)));
  std::filesystem::rename(events, b.dir / "events.jsonl.1");
  kill(h.pid, SIGHUP);
  b.set(1, '-');
  ASSERT_TRUE(wait_for_lines(nullptr, events, 1, passes(2)));
  kill(h.pid, SIGTERM);
  EXPECT_EQ(h.wait_exit(5s), 0);
  EXPECT_EQ(summary(b.dir / "events.jsonl.1"), (std::vector<std::string>{"start of 1"}));
  EXPECT_EQ(summary(events), (std::vector<std::string>{"state 1 ready -> off-hook", "stop"}));
}

}  // namespace

namespace {

// A pipe already full, whose reader never reads: a write to it that waits,
// waits for good.
struct StalledPipe {
  int read_end = -1, write_end = -1;
  StalledPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    read_end = ends[0];
    write_end = ends[1];
    fcntl(write_end, F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(write_end, block.data(), block.size()) > 0) {
    }
    fcntl(write_end, F_SETFL, 0);
  }
  ~StalledPipe() {
    for (int fd : {read_end, write_end})
      if (fd >= 0) close(fd);
  }
  StalledPipe(const StalledPipe&) = delete;
  StalledPipe& operator=(const StalledPipe&) = delete;
};

// Standard output or error on a pipe nobody reads: nothing waits for it,
// the status file goes on, SIGTERM ends the run at once, and what never got
// there is counted.
TEST(Headless, AStalledReaderHoldsNothingUpAndSigtermEndsTheRun) {
  struct Case {
    const char* name;
    bool events_stalled;  // --events=- on the stalled pipe, or standard error
  };
  for (const Case c : {Case{"the events on standard output", true},
                       Case{"our messages on standard error", false}}) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.set(1, 'b');
    b.door_file(1, door_of(john));
    const std::string status = b.dir / "status.json";
    StalledPipe pipe;
    ASSERT_GE(pipe.write_end, 0);
    Streams streams;
    std::vector<std::string> args = {"--headless", "--status-file=" + status, "1"};
    if (c.events_stalled) {
      streams.out = pipe.write_end;
      args.insert(args.begin() + 1, "--events=-");
    } else {
      // A command that fails at every event has something to tell.
      streams.err = pipe.write_end;
      args.insert(args.begin() + 1, "--events=" + (b.dir / "events.jsonl"));
      args.insert(args.begin() + 1, "--on-event=exit 3");
    }
    Headless h(b, args, streams);
    const auto status_shows = [&](auto&& check) {
      const auto give_up = std::chrono::steady_clock::now() + passes(3);
      while (std::chrono::steady_clock::now() < give_up) {
        const Json doc = json_of(std::filesystem::exists(status) ? read_file(status) : "");
        if (doc.is_object() && check(doc)) return true;
        std::this_thread::sleep_for(20ms);
      }
      return false;
    };
    ASSERT_TRUE(
        status_shows([](const Json& d) { return d.at("nodes").at(0).at("caller").is_object(); }));
    b.set(1, 'r');  // more events, and a change the status file must show
    EXPECT_TRUE(
        status_shows([](const Json& d) { return d.at("nodes").at(0).at("caller").is_null(); }));
    if (!c.events_stalled) {
      EXPECT_TRUE(status_shows([](const Json& d) {
        return number_at(d, "/outputs/hook/failed") >= 2 &&
               number_at(d, "/outputs/messages_dropped") >= 2;
      }));
    }
    kill(h.pid, SIGTERM);
    EXPECT_EQ(h.wait_exit(5s), 0) << "SIGTERM was not taken";
    if (c.events_stalled) {
      EXPECT_NE(read_file(h.err).find("lines never reached the events file"), std::string::npos)
          << read_file(h.err);
    } else {
      EXPECT_EQ(summary(b.dir / "events.jsonl").back(), "stop");
    }
  }
}

// Started with standard output or error closed: the number of the closed
// one is not lent to an output file, so nothing meant for it lands there.
TEST(Headless, AClosedStandardDescriptorLendsNoOutputItsNumber) {
  struct Case {
    const char* name;
    Streams streams;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"standard output closed, events to it",
       {Streams::closed, Streams::file},
       {"--events=-", "--log=callers.log"}},
      {"standard error closed",
       {Streams::file, Streams::closed},
       {"--on-event=echo from the command >&2; exit 3", "--log=callers.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.set(1, 'b');
    b.door_file(1, door_of(john));
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--headless");
    args.push_back("1");
    Headless h(b, args, c.streams);
    std::this_thread::sleep_for(pass);
    b.set(1, 'r');
    ASSERT_TRUE(wait_for_lines(nullptr, b.dir / "callers.log", 1, passes(2)));
    kill(h.pid, SIGTERM);
    EXPECT_EQ(h.wait_exit(5s), 0);
    // The log holds its one session, and nothing else.
    EXPECT_EQ(summary(b.dir / "callers.log"),
              (std::vector<std::string>{"logoff 1 JOHN ready (already on)"}));
    if (c.streams.err == Streams::file) {
      EXPECT_NE(read_file(h.err).find("cannot write to the events file -: Bad file descriptor"),
                std::string::npos)
          << read_file(h.err);
    }
  }
}

// The command starts with the signals at their default, whatever nodewatch
// ignores (SIGPIPE among them): a pipeline in it ends as a shell's would.
TEST(Headless, TheCommandStartsWithNoSignalIgnored) {
  E2eBoard b;
  b.set(1, 'r');
  Headless h(b, {"--headless", "--on-event=grep ^SigIgn: /proc/self/status > ignored", "1"});
  const std::string ignored = b.dir / "ignored";
  ASSERT_TRUE(wait_for_lines(nullptr, ignored, 1, passes(1)));
  kill(h.pid, SIGTERM);
  EXPECT_EQ(h.wait_exit(5s), 0);
  // Bit n - 1 of the mask stands for signal n.
  const std::uint64_t mask = std::stoull(read_file(ignored).substr(7), nullptr, 16);
  for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    EXPECT_EQ(mask >> (sig - 1) & 1, 0u);
  }
}

}  // namespace

namespace {

// The monitor's events to a FIFO whose reader has stopped reading: the
// passes go on and show the board, q still quits, and the lines that never
// got there are counted at exit.
TEST(Events, AStalledFifoHoldsUpNeitherThePassesNorTheQuit) {
  E2eBoard b;
  b.set(1, 'r');
  const std::string fifo = b.dir / "events.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  {
    const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    close(filler);
  }
  const std::string status = b.dir / "status.json";
  PtySession s(b.options({"--events=" + fifo, "--status-file=" + status, "1"}));
  ASSERT_TRUE(s.wait_until([&] { return label_shows(s.screen(), 1, " READY! "); }, passes(1)))
      << b.diagnostics(s);
  b.door_file(1, door_of(john));
  b.set(1, 'b');
  EXPECT_TRUE(s.wait_until([&] { return label_shows(s.screen(), 1, " IN USE "); }, passes(2)))
      << b.diagnostics(s);
  EXPECT_TRUE(quit(s)) << b.diagnostics(s);
  // The same count on standard error and in the status file the stop left.
  const std::string err = read_file(b.dir / "stderr.txt");
  const std::size_t told = err.find(" lines never reached the events file");
  ASSERT_NE(told, std::string::npos) << err;
  const std::size_t count_at = err.rfind("nodewatch: ", told) + 11;
  const int dropped = std::stoi(err.substr(count_at, told - count_at));
  EXPECT_GE(dropped, 3) << "start, state and logon";
  const Json doc = json_of(read_file(status));
  EXPECT_EQ(doc.at("running"), false);
  EXPECT_EQ(number_at(doc, "/outputs/events/dropped"), std::optional<std::int64_t>(dropped))
      << read_file(status);
  close(reader);
}

}  // namespace

namespace {

// While "Are You Sure? Y/N" waits, the passes go on: a caller who logs on
// and off meanwhile is in the events, the log and the status file; N goes
// back to the monitor as it is now.
TEST(Events, ThePassesGoOnWhileTheQuitQuestionWaits) {
  E2eBoard b;
  b.set(1, 'r');
  const std::string events = b.dir / "events.jsonl", log = b.dir / "callers.log",
                    status = b.dir / "status.json";
  PtySession s(b.options({"--events=" + events, "--log=" + log, "--status-file=" + status, "1"}));
  ASSERT_TRUE(wait_for_lines(&s, events, 1, passes(1))) << b.diagnostics(s);
  s.send("q");
  ASSERT_TRUE(s.wait_for_text("Are You Sure? Y/N", passes(1))) << b.diagnostics(s);
  b.door_file(1, door_of(john));
  b.set(1, 'b');
  EXPECT_TRUE(s.wait_until([&] { return read_file(status).find("\"JOHN\"") != std::string::npos; },
                           passes(2)))
      << b.diagnostics(s);
  b.set(1, 'r');
  EXPECT_TRUE(wait_for_lines(&s, log, 1, passes(2))) << b.diagnostics(s);
  EXPECT_EQ(summary(events),
            (std::vector<std::string>{"start of 1", "state 1 ready -> in use", "logon 1 JOHN",
                                      "logoff 1 JOHN ready", "state 1 in use -> ready"}));
  s.send("n");
  EXPECT_TRUE(s.wait_until([&] { return !s.screen().contains("Are You Sure"); }, passes(1)))
      << b.diagnostics(s);
  EXPECT_TRUE(quit(s)) << b.diagnostics(s);
}

}  // namespace

namespace {

// Standard error on the very terminal the monitor draws (2>/dev/tty): what
// a command writes there would land over the screen, so it goes nowhere;
// the command still runs.
TEST(Events, ACommandsOutputNeverReachesTheDrawnTerminal) {
  E2eBoard b;
  b.set(1, 'r');
  PtyOptions o =
      b.options({"--on-event=echo OUT-OF-THE-COMMAND; echo ERR-OF-THE-COMMAND >&2; touch "
                 "ran.$NODEWATCH_EVENT",
                 "1"});
  o.stderr_path = "/dev/tty";
  PtySession s(o);
  ASSERT_TRUE(s.wait_until([&] { return std::filesystem::exists(b.dir / "ran.start"); }, passes(1)))
      << b.diagnostics(s);
  b.door_file(1, door_of(john));
  b.set(1, 'b');
  ASSERT_TRUE(s.wait_until([&] { return std::filesystem::exists(b.dir / "ran.logon"); }, passes(2)))
      << b.diagnostics(s);
  s.pump(pass);
  EXPECT_FALSE(s.screen().contains("OF-THE-COMMAND")) << s.screen().dump();
  EXPECT_EQ(s.output().find("OF-THE-COMMAND"), std::string::npos);
  EXPECT_TRUE(quit(s)) << b.diagnostics(s);
}

}  // namespace
