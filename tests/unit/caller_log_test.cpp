// The caller log on real files: its tail read back at start (complete lines
// of the last MiB only), and its appender (one write a line, reopened after
// logrotate).

#include "outputs/caller_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "outputs/caller_log_append.h"
#include "outputs/caller_log_tail.h"
#include "outputs/events_file.h"
#include "sessions/json_text.h"
#include "sessions/session_tracker.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> tail_lines(const std::string& path, std::size_t limit,
                                    std::string* problem = nullptr) {
  std::vector<std::string> lines;
  const std::string p =
      for_each_tail_line(path, limit, [&](std::string_view l) { lines.emplace_back(l); });
  if (problem) *problem = p;
  return lines;
}

struct TailCase {
  const char* name;
  std::string log;
  std::size_t limit;
  std::vector<std::string> lines;
};

TEST(CallerLogTail, GivesTheCompleteLinesOfTheWindowOnly) {
  const std::string big(100, 'x');
  const std::vector<TailCase> cases = {
      {"empty", "", 64, {}},
      {"whole lines", "one\ntwo\n", 64, {"one", "two"}},
      {"a torn last line, as a power cut leaves it", "one\ntwo\nthr", 64, {"one", "two"}},
      {"nothing but a torn line", "one", 64, {}},
      {"empty lines are no lines", "\n\none\n\n", 64, {"one"}},
      {"the window cuts a line: its tail is left out", "first\nsecond\nthird\n", 8, {"third"}},
      {"the window starts right at a line", "first\nsecond\nthird\n", 6, {"third"}},
      {"the window starts one byte into a line", "first\nsecond\nthird\n", 5, {}},
      {"the window starts one byte into the file", "first\nsecond\n", 12, {"second"}},
      {"the whole file is the window", "first\nsecond\n", 13, {"first", "second"}},
      {"a line longer than the window", big + "\nlast\n", 10, {"last"}},
      {"bytes of any kind are kept as they are",
       std::string("a\0b\r\n\xff\n", 7),
       64,
       {std::string("a\0b\r", 4), "\xff"}},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("callers.log", c.log);
    std::string problem = "unset";
    EXPECT_EQ(tail_lines(dir / "callers.log", c.limit, &problem), c.lines);
    EXPECT_EQ(problem, "");
  }
}

// The window is read through a buffer of the longest line: lines longer
// than that are passed over, wherever the pieces fall.
TEST(CallerLogTail, PassesOverLinesLongerThanTheLongest) {
  struct Case {
    const char* name;
    std::string log;
    std::size_t longest;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"lines of the longest and one longer", "12345\n123456\nab\n", 5, {"12345", "ab"}},
      {"a long line first", std::string(50, 'x') + "\nab\ncd\n", 4, {"ab", "cd"}},
      {"a long line last, torn", "ab\n" + std::string(50, 'x'), 4, {"ab"}},
      {"many lines through a small buffer",
       "a\nbb\nccc\ndddd\neeeee\nf\n",
       4,
       {"a", "bb", "ccc", "dddd", "f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("callers.log", c.log);
    std::vector<std::string> lines;
    EXPECT_EQ(for_each_tail_line(
                  dir / "callers.log", 1000, [&](std::string_view l) { lines.emplace_back(l); },
                  c.longest),
              "");
    EXPECT_EQ(lines, c.lines);
  }
}

// Read from the end back, the lines are those a forward read of the same
// window gives, newest first, each with the offset it begins at, whatever the
// buffer and wherever its pieces fall; and it stops where it is told to. Read
// forward from an offset, they are those of the window that begins there.
TEST(CallerLogFromEnd, GivesTheWindowsLinesNewestFirstAndStopsWhenTold) {
  struct Case {
    const char* name;
    std::string log;
    std::size_t longest;
  };
  const std::string lines_of_every_length = [] {
    std::string log;
    for (int i = 0; i < 40; ++i)
      log += std::string(static_cast<std::size_t>(i % 9), static_cast<char>('a' + i % 26)) + "\n";
    return log;
  }();
  const std::vector<Case> cases = {
      {"empty", "", 8},
      {"nothing but a torn line", "one", 8},
      {"whole lines", "one\ntwo\n", 8},
      {"a torn last line, as a power cut leaves it", "one\ntwo\nthr", 8},
      {"empty lines are no lines", "\n\none\n\n", 8},
      {"lines of the longest and one longer", "12345\n123456\nab\n", 5},
      {"a long line first", std::string(50, 'x') + "\nab\ncd\n", 4},
      {"a long line in the middle", "ab\n" + std::string(50, 'x') + "\ncd\n", 4},
      {"a long line last, torn", "ab\n" + std::string(50, 'x'), 4},
      {"a long line last, whole", "ab\n" + std::string(50, 'x') + "\n", 4},
      {"bytes of any kind", std::string("a\0b\r\n\xff\n", 7), 8},
      {"lines of every length through a buffer of 1", lines_of_every_length, 1},
      {"lines of every length through a buffer of 3", lines_of_every_length, 3},
      {"lines of every length through a buffer of 8", lines_of_every_length, 8},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("callers.log", c.log);
    const std::string path = dir / "callers.log";
    for (std::size_t limit = 0; limit <= c.log.size() + 1; ++limit) {
      SCOPED_TRACE(std::string(c.name) + ", the last " + std::to_string(limit) + " bytes");
      std::vector<std::string> forward;
      ASSERT_EQ(for_each_tail_line(
                    path, limit, [&](std::string_view l) { forward.emplace_back(l); }, c.longest),
                "");
      std::vector<std::string> backward;
      EXPECT_EQ(for_each_line_from_end(
                    path,
                    [&](std::string_view l, std::size_t at) {
                      backward.emplace_back(l);
                      EXPECT_EQ(c.log.substr(at, l.size()), l);
                      EXPECT_TRUE(at == 0 || c.log[at - 1] == '\n') << at;
                      return true;
                    },
                    limit, c.longest),
                "");
      EXPECT_EQ(backward, std::vector<std::string>(forward.rbegin(), forward.rend()));
      for (std::size_t wanted = 1; wanted < forward.size(); ++wanted) {
        std::vector<std::string> taken;
        for_each_line_from_end(
            path,
            [&](std::string_view l, std::size_t) {
              taken.emplace_back(l);
              return taken.size() < wanted;
            },
            limit, c.longest);
        EXPECT_EQ(taken, std::vector<std::string>(forward.rbegin(), forward.rbegin() + wanted));
      }
    }
  }
  TempDir dir;
  const auto all = [](std::string_view, std::size_t) { return true; };
  EXPECT_EQ(for_each_line_from_end(dir / "absent.log", all), "")
      << "a log not yet made holds no lines";
  dir.mkdir("a-directory");
  EXPECT_NE(for_each_line_from_end(dir / "a-directory", all), "");
}

TEST(CallerLogTail, ReadsOnlyARegularFileAndNeverWaits) {
  TempDir dir;
  std::string problem = "unset";
  EXPECT_TRUE(tail_lines(dir / "absent.log", 64, &problem).empty());
  EXPECT_EQ(problem, "") << "a log not yet made holds no sessions";

  dir.mkdir("a-directory");
  tail_lines(dir / "a-directory", 64, &problem);
  EXPECT_NE(problem, "");

  // A FIFO with no writer would block an ordinary open.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  tail_lines(dir / "fifo", 64, &problem);
  EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
}

// A stand-in for the log's own line format: "logoff NODE UNTIL".
std::optional<FinishedSession> parse_stand_in(std::string_view line) {
  int node = 0;
  long long until = 0;
  char rest = 0;
  const std::string text(line);
  if (std::sscanf(text.c_str(), "logoff %d %lld%c", &node, &until, &rest) != 2) return std::nullopt;
  FinishedSession s;
  s.session.node = node;
  s.until = until;
  return s;
}

std::vector<int> nodes_of(const CallerLogTail& tail) {
  std::vector<int> nodes;
  for (const FinishedSession& s : tail.sessions) nodes.push_back(s.session.node);
  return nodes;
}

TEST(CallerLogTail, KeepsTheLinesTheParserTakesInTheLogsOrder) {
  TempDir dir;
  // A foreign line, a line whose write was torn and then followed by the next
  // one, and a torn line at the end.
  dir.write("callers.log",
            "logoff 1 100\n"
            "# rotated by logrotate\n"
            "logoff 2 2logoff 3 300\n"
            "logoff 4 400\n"
            "logoff 4 5");
  const CallerLogTail tail = read_caller_log_tail(dir / "callers.log", parse_stand_in);
  EXPECT_EQ(tail.problem, "");
  EXPECT_EQ(nodes_of(tail), (std::vector<int>{1, 4}));
}

TEST(CallerLogTail, OfAHundredThousandLinesReadsOnlyTheLastMebibyte) {
  TempDir dir;
  std::string log;
  std::vector<std::string> lines;
  for (int i = 0; i < 100000; ++i) {
    lines.push_back("logoff " + std::to_string(i % 4 + 1) + " " + std::to_string(i) +
                    " and a caller's name and place to make the line as long as a real one");
    log += lines.back() + "\n";
  }
  ASSERT_GT(log.size(), 4 * caller_log_tail_bytes);
  dir.write("callers.log", log);

  std::vector<std::string> got;
  EXPECT_EQ(for_each_tail_line(dir / "callers.log", caller_log_tail_bytes,
                               [&](std::string_view l) { got.emplace_back(l); }),
            "");
  // Exactly the last lines that fit in the window, each whole.
  std::size_t bytes = 0;
  std::size_t first = lines.size();
  while (first > 0 && bytes + lines[first - 1].size() + 1 <= caller_log_tail_bytes)
    bytes += lines[--first].size() + 1;
  EXPECT_EQ(got, std::vector<std::string>(lines.begin() + static_cast<long>(first), lines.end()));
  EXPECT_LT(first, lines.size() - 1000);
}

std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = read_file(path);
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  EXPECT_EQ(at, text.size()) << "a line without its line feed";
  return lines;
}

TEST(CallerLogAppender, MakesTheFileAndAppendsWholeLines) {
  TempDir dir;
  dir.write("callers.log", "from before\n");
  CallerLogAppender log(dir / "callers.log");
  ASSERT_EQ(log.open(), "");
  EXPECT_EQ(log.append(R"({"event":"logoff","node":1})"), "");
  EXPECT_EQ(log.append(R"({"event":"logoff","node":2})"), "");
  EXPECT_NE(log.append("two\nlines"), "");
  EXPECT_EQ(file_lines(dir / "callers.log"),
            (std::vector<std::string>{"from before", R"({"event":"logoff","node":1})",
                                      R"({"event":"logoff","node":2})"}));

  CallerLogAppender fresh(dir / "new.log");
  ASSERT_EQ(fresh.open(), "");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  CallerLogAppender nowhere(dir / "no-such-dir/callers.log");
  const std::string why = nowhere.open();
  EXPECT_NE(why.find("no-such-dir/callers.log"), std::string::npos) << why;
  EXPECT_NE(nowhere.append("x"), "");
}

TEST(CallerLogAppender, LinesOfTwoWritersNeverMix) {
  TempDir dir;
  constexpr int per_writer = 2000;
  const std::string a(300, 'a'), b(500, 'b');
  auto writer = [&](const std::string& line) {
    CallerLogAppender log(dir / "callers.log");
    ASSERT_EQ(log.open(), "");
    for (int i = 0; i < per_writer; ++i) ASSERT_EQ(log.append(line), "");
  };
  std::thread first(writer, a), second(writer, b);
  first.join();
  second.join();
  const std::vector<std::string> lines = file_lines(dir / "callers.log");
  ASSERT_EQ(lines.size(), 2u * per_writer);
  for (const std::string& l : lines) ASSERT_TRUE(l == a || l == b) << l.substr(0, 40);
}

TEST(CallerLogAppender, ReopenStartsANewFileAfterLogrotate) {
  TempDir dir;
  CallerLogAppender log(dir / "callers.log");
  ASSERT_EQ(log.open(), "");
  EXPECT_EQ(log.append("before"), "");
  ASSERT_EQ(::rename((dir / "callers.log").c_str(), (dir / "callers.log.1").c_str()), 0);
  EXPECT_EQ(log.append("still the old file"), "");
  ASSERT_EQ(log.reopen(), "");
  EXPECT_EQ(log.append("after"), "");
  EXPECT_EQ(file_lines(dir / "callers.log.1"),
            (std::vector<std::string>{"before", "still the old file"}));
  EXPECT_EQ(file_lines(dir / "callers.log"), (std::vector<std::string>{"after"}));

  // When the path cannot be opened again, the file open before stays in use.
  dir.mkdir("logs");
  CallerLogAppender moved(dir / "logs/callers.log");
  ASSERT_EQ(moved.open(), "");
  ASSERT_EQ(::rename((dir / "logs").c_str(), (dir / "old-logs").c_str()), 0);
  EXPECT_NE(moved.reopen(), "");
  EXPECT_EQ(moved.append("kept"), "");
  EXPECT_EQ(file_lines(dir / "old-logs/callers.log"), (std::vector<std::string>{"kept"}));
}

// The tracker's sessions through the log and back: each finished one a
// line, those still open at stop with reason stop, nothing for other events.
TEST(CallerLog, WritesEachFinishedSessionAndReadsThemBack) {
  TempDir dir;
  CallerLog log(dir / "callers.log");
  ASSERT_EQ(log.open(), "");
  const CallerRecord ann{"ANN", "\x1b[2J", "PERTH", 100, 45};
  const CallerRecord bob{"BOB", "B", "K\x94LN", 20, 30};
  SessionTracker tracker;
  std::vector<std::vector<Event>> passes;
  passes.push_back(tracker.pass({{1, NodeState::in_use, ann}, {2, NodeState::ready, {}}}, 1000));
  passes.push_back(tracker.pass({{1, NodeState::ready, {}}, {2, NodeState::in_use, bob}}, 1100));
  passes.push_back(tracker.stop(1200));
  for (const auto& events : passes) EXPECT_EQ(log.take(events), std::vector<std::string>{});
  EXPECT_EQ(file_lines(dir / "callers.log").size(), 2u);

  const CallerLogTail back = read_caller_log(dir / "callers.log");
  EXPECT_EQ(back.problem, "");
  EXPECT_EQ(back.sessions, (std::vector<FinishedSession>{
                               {Session{1, ann, 1000, false}, 1100, EndReason::ready},
                               {Session{2, bob, 1100, true}, 1200, EndReason::stop},
                           }));
}

TEST(CallerLog, OnlyARegularFileIsALogAndOpeningNeverWaits) {
  TempDir dir;
  // A FIFO with no reader: an ordinary open for writing would wait for one.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  dir.mkdir("a-directory");
  for (const char* name : {"fifo", "a-directory"}) {
    SCOPED_TRACE(name);
    CallerLog log(dir / name);
    const std::string why = log.open();
    EXPECT_NE(why.find(name), std::string::npos) << why;
  }
}

}  // namespace

namespace {

// Runs body in a child process (which may set limits of its own) and
// returns its exit status.
int in_child(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// One line through each writer of lines: the caller log, or the events file.
struct LineWriter {
  const char* name;
  // Appends line to path, opened anew; why it could not, or empty.
  std::string (*append)(const std::string& path, const std::string& line);
};

const LineWriter line_writers[] = {
    {"the caller log",
     [](const std::string& path, const std::string& line) {
       CallerLogAppender log(path);
       std::string why = log.open();
       return why.empty() ? log.append(line) : why;
     }},
    {"the events file",
     [](const std::string& path, const std::string&) {
       std::string why;
       std::optional<EventsFile> file = EventsFile::open(path, why);
       if (!file) return why;
       Event stop;
       stop.kind = EventKind::stop;
       stop.time = 1798229643;
       file->write(stop, why);
       return why;
     }},
};

std::string line_for(const LineWriter& w) {
  if (std::string(w.name) == "the caller log") return R"({"event":"logoff","node":1})";
  Event stop;
  stop.kind = EventKind::stop;
  stop.time = 1798229643;
  return event_line(stop);
}

// A torn last line (a power cut, a full disk) is lost alone: the next line
// is written on a line of its own, not glued to the fragment.
TEST(TornLines, TheNextLineStartsOnALineOfItsOwn) {
  for (const LineWriter& w : line_writers) {
    SCOPED_TRACE(w.name);
    const std::string line = line_for(w);
    {
      SCOPED_TRACE("torn when it is opened");
      TempDir dir;
      dir.write("out", "whole\n{\"event\":\"logo");
      EXPECT_EQ(w.append(dir / "out", line), "");
      EXPECT_EQ(read_file(dir / "out"), "whole\n{\"event\":\"logo\n" + line + "\n");
    }
    {
      SCOPED_TRACE("cut short by the file-size limit, then written in full");
      TempDir dir;
      dir.write("out", "whole\n");
      const std::string path = dir / "out";
      const int status = in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit small{6 + 10, limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
        const std::string cut = w.append(path, line);
        if (cut.find("wrote only 10 of") == std::string::npos) return 1;
        setrlimit(RLIMIT_FSIZE, &limit);
        return w.append(path, line).empty() ? 0 : 2;
      });
      EXPECT_EQ(status, 0) << "1: the short write was not told; 2: the next failed";
      EXPECT_EQ(read_file(path), "whole\n" + line.substr(0, 10) + "\n" + line + "\n");
    }
  }
}

// Another local user may write in the directory: a symbolic link planted
// there, or a file of theirs, is refused, and the reason named.
TEST(AppendedFiles, AnotherUsersLinkOrFileIsRefused) {
  constexpr uid_t other = 65534;
  for (const LineWriter& w : line_writers) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    dir.write("victim", "echo hello\n");
    ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "planted").c_str()), 0);
    ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "own-link").c_str()), 0);
    dir.write("theirs", "");
    if (lchown((dir / "planted").c_str(), other, other) != 0 ||
        chown((dir / "theirs").c_str(), other, other) != 0)
      GTEST_SKIP() << "making another user's files takes root";
    const std::string line = line_for(w);
    std::string why = w.append(dir / "planted", line);
    EXPECT_NE(why.find("a symbolic link owned by another user"), std::string::npos) << why;
    why = w.append(dir / "theirs", line);
    EXPECT_NE(why.find("owned by another user"), std::string::npos) << why;
    EXPECT_EQ(read_file(dir / "victim"), "echo hello\n");
    EXPECT_EQ(read_file(dir / "theirs"), "");
    // A link of our own is followed, as before.
    EXPECT_EQ(w.append(dir / "own-link", line), "");
    EXPECT_EQ(read_file(dir / "victim"), "echo hello\n" + line + "\n");
  }
}

// A second program writing the same log would log every call twice: it is
// refused at open, told the first one's pid, also once the first has
// reopened the log on SIGHUP with no rotation (closing its old descriptor of
// the same file must not drop its lock). A reader is not in its way.
TEST(CallerLogAppender, ASecondWriterIsRefusedWithTheFirstOnesPid) {
  for (const bool first_reopens : {false, true}) {
    SCOPED_TRACE(first_reopens ? "the first reopened the same file" : "the first opened it");
    TempDir dir;
    const std::string path = dir / "callers.log";
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t first = fork();
    if (first == 0) {
      CallerLogAppender log(path);
      if (!log.open().empty()) _exit(1);
      if (first_reopens && !log.reopen().empty()) _exit(3);
      char c = 0;
      if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &c, 1) < 0) _exit(2);
      _exit(log.append("first").empty() ? 0 : 4);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    CallerLogAppender second(path);
    const std::string why = second.open();
    EXPECT_NE(why.find("pid " + std::to_string(first)), std::string::npos) << why;
    EXPECT_EQ(read_caller_log(path).problem, "");
    ASSERT_EQ(::write(done[1], &c, 1), 1);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(second.open(), "") << "the lock goes with the first writer";
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  }
}

}  // namespace
