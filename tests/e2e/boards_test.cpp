// Each kind of board, end to end on the real binary: --board=DIR recognises
// it, the monitor shows its nodes (what the board does not keep blank), the
// logon and the logoff reach the events file, --json and --check tell of it,
// its files are only ever opened for reading, and a record the board
// rewrites while it is read is read again. The boards' files are written by
// the tests' own writers from the layouts cited in src/boards/.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "layout/list_map.h"
#include "tests/e2e/board.h"
#include "tests/support/board_writers.h"
#include "tests/support/json_value.h"

namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// What write_sample_board's board of each kind shows.
struct KindCase {
  const char* name;
  std::vector<std::string> count;  // NODES, where the board's files do not say
  bool location;                   // the kind keeps the caller's location
  bool level;                      // ... and their security level
  const char* word_on;             // node 2's word with JOSÉ on
  const char* word_free;           // its word once he has gone
  const char* word_logon;          // node 3's, before a name
  const char* fourth;              // node 4's state
  const char* fourth_word;
  const char* recognised;  // why --board=DIR took it for its kind
};
E2E_PRINTS_NAME(KindCase)

const KindCase kind_cases[] = {
    {"synchronet",
     {},
     true,
     true,
     "in use",
     "waiting for call",
     "logon",
     "off-hook",
     "offline",
     "it holds ctrl/node.dab, Synchronet's node file"},
    {"wwiv",
     {},
     true,
     true,
     "main menu",
     "waiting for call",
     "logon",
     "off-hook",
     "down",
     "it holds config.dat, WWIV's configuration"},
    {"magicka",
     {},
     false,
     false,
     "in use",
     "waiting for call",
     "logon",
     "ready",
     "waiting for call",
     "it holds config/bbs.ini, Magicka's configuration"},
    {"gamesrv",
     {},
     false,
     false,
     "Running LORD",
     "Waiting for caller",
     "Entering Alias",
     "ready",
     "Waiting for caller",
     "it holds whoisonline.txt, GameSrv's list of its nodes"},
    {"mystic",
     {},
     true,
     false,
     "Reading messages",
     "waiting for call",
     "logon",
     "ready",
     "waiting for call",
     "it holds mystic.dat, Mystic's configuration"},
};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The caller JOSÉ as a kind keeps him: the name always, the location and
// level where it keeps them, the minutes never (no kind here keeps them).
void expect_caller(const Json& caller, const KindCase& c) {
  ASSERT_TRUE(caller.is_object()) << boost::json::serialize(caller);
  const JsonObject& o = caller.get_object();
  EXPECT_EQ(text_of(o.at("first_name")), "JOS\xC3\x89");
  EXPECT_EQ(o.contains("location"), c.location) << boost::json::serialize(caller);
  if (c.location) {
    EXPECT_EQ(text_of(o.at("location")), "Lima, Peru");
  }
  EXPECT_EQ(o.contains("security_level"), c.level) << boost::json::serialize(caller);
  if (c.level) {
    EXPECT_EQ(o.at("security_level").as_int64(), 50);
  }
  EXPECT_FALSE(o.contains("minutes_left")) << "never a made-up 0";
}

class EachKind : public ::testing::TestWithParam<KindCase> {};

// The monitor over the board: its nodes on the panels and on the list, the
// caller's fields blank where the board keeps none; then the caller leaves. The events file
// has his logon and his logoff, and the board's word for the free node.
TEST_P(EachKind, OnTheScreenAndAsALogonAndALogoff) {
  const KindCase& c = GetParam();
  E2eBoard b;
  const std::string dir = b.dir / "bbs";
  write_sample_board(c.name, dir, true);
  const std::string events = b.dir / "events.jsonl";
  auto s = b.start(with({"--board=" + dir, "--events=" + events}, c.count));
  const VtermScreen& screen = s->screen();
  const auto field = [&](panel_field f, int len) {
    const ScreenPos at = field_at(2, f);
    return trimmed(screen.text(at.x, at.y, len));
  };
  const std::string fourth =
      std::string(c.fourth) == "ready" ? ready_label.text : off_hook_label.text;
  // The frame is read once it is drawn whole: it goes out from the top
  // down, the labels first and node 2's caller after them (a field the
  // board does not keep is blank whether drawn yet or not).
  ASSERT_TRUE(s->wait_until(
      [&] {
        return label_shows(screen, 1, ready_label.text) &&
               label_shows(screen, 2, in_use_label.text) &&
               label_shows(screen, 3, in_use_label.text) && label_shows(screen, 4, fourth) &&
               field(first_name, 4) == "JOS\xC3\x89" &&
               (!c.location || field(location, 15) == "Lima, Peru") &&
               (!c.level || field(security_level, 5) == "50");
      },
      passes(2)))
      << b.diagnostics(*s);
  EXPECT_EQ(field(first_name, 4), "JOS\xC3\x89");
  EXPECT_EQ(field(location, 15), c.location ? "Lima, Peru" : "");
  EXPECT_EQ(field(security_level, 5), c.level ? "50" : "");
  EXPECT_EQ(field(minutes_left, 5), "");
  EXPECT_EQ(trimmed(text_at(screen, field_at(3, first_name), 15)), "") << "no name before logon";

  // The same on the node list (key v), row by row.
  s->send(std::string(1, static_cast<char>(list_key)));
  const auto cell = [&](int node, list_field f) {
    const ListColumn& col = list_columns[f];
    return trimmed(screen.text(col.x, list_first_row + node - 1, col.width));
  };
  // The list is drawn from the top down: read once its last row is there.
  ASSERT_TRUE(s->wait_until(
      [&] {
        return cell(2, list_caller) == "JOS\xC3\x89" && cell(4, list_caller) == c.fourth_word;
      },
      passes(2)))
      << b.diagnostics(*s);
  EXPECT_EQ(cell(2, list_status), "IN USE");
  EXPECT_EQ(cell(2, list_from), c.location ? "Lima, Peru" : "");
  EXPECT_EQ(cell(2, list_level), c.level ? "50" : "");
  EXPECT_EQ(cell(2, list_left), "") << "never a made-up 0";
  EXPECT_EQ(cell(3, list_status), "IN USE");
  EXPECT_EQ(cell(3, list_caller), c.word_logon) << "the board's word where no caller is named";
  EXPECT_EQ(cell(4, list_status), std::string(c.fourth) == "ready" ? "READY!" : "OFF-HOOK");
  EXPECT_EQ(cell(4, list_caller), c.fourth_word);

  write_sample_board(c.name, dir, false);
  ASSERT_TRUE(s->wait_until(
      // No caller on a free node: the board's word in its place.
      [&] { return cell(2, list_status) == "READY!" && cell(2, list_caller) == c.word_free; },
      passes(2)))
      << b.diagnostics(*s);
  ASSERT_TRUE(s->wait_until(
      [&] {
        for (const std::string& line : lines_of(events))
          if (line.find("\"state\"") != std::string::npos) return true;
        return false;
      },
      passes(2)));
  s->signal(SIGTERM);
  s->wait_exit(5s);

  std::vector<std::string> seen;
  for (const std::string& line : lines_of(events)) {
    const Json e = json_of(line);
    ASSERT_TRUE(e.is_object()) << line;
    const JsonObject& o = e.get_object();
    const std::string event = text_of(o.at("event"));
    seen.push_back(event + (o.contains("node") ? " " + std::to_string(o.at("node").as_int64())
                                               : std::string()));
    if (event == "logon" || event == "logoff") expect_caller(o.at("caller"), c);
    if (event == "state") {
      EXPECT_EQ(text_of(o.at("state")), "ready");
      EXPECT_EQ(text_of(o.at("word")), c.word_free);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"start", "logon 2", "logoff 2", "state 2", "stop"}));
}

// --json and --check over the board named by its directory alone.
TEST_P(EachKind, InJsonAndInCheck) {
  const KindCase& c = GetParam();
  E2eBoard b;
  const std::string dir = b.dir / "bbs";
  write_sample_board(c.name, dir, true);

  const Printed json = run_plain(b, with({"--json", "--board=" + dir}, c.count));
  ASSERT_EQ(json.status, 0) << json.err;
  const Json doc = json_of(json.out);
  ASSERT_TRUE(doc.is_object()) << json.out;
  const JsonArray& nodes = doc.at("nodes").get_array();
  ASSERT_EQ(nodes.size(), 4u) << "the node count from the board, or NODES";
  const auto node = [&](int n) { return nodes[static_cast<std::size_t>(n - 1)].get_object(); };
  EXPECT_EQ(text_of(node(1).at("state")), "ready");
  EXPECT_TRUE(node(1).at("caller").is_null());
  EXPECT_EQ(text_of(node(2).at("state")), "in use");
  EXPECT_EQ(text_of(node(2).at("word")), c.word_on);
  expect_caller(node(2).at("caller"), c);
  EXPECT_EQ(text_of(node(3).at("state")), "in use");
  EXPECT_EQ(text_of(node(3).at("word")), c.word_logon);
  EXPECT_TRUE(node(3).at("caller").is_null());
  EXPECT_EQ(text_of(node(4).at("state")), c.fourth);
  EXPECT_EQ(text_of(node(4).at("word")), c.fourth_word);
  EXPECT_TRUE(doc.at("warnings").get_array().empty()) << json.out;

  const Printed check = run_plain(b, with({"--check", "--board=" + dir}, c.count));
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const std::string head = std::string("board      ") + c.name + ", in " + dir +
                           "\n           recognised: " + c.recognised + "\n";
  EXPECT_EQ(check.out.substr(0, head.size()), head) << check.out;
  EXPECT_NE(
      check.out.find(c.count.empty() ? "nodes      4, of the 4 its files name\n"
                                     : "nodes      4, as NODES gives (its files do not say)\n"),
      std::string::npos)
      << check.out;
  const std::string caller =
      std::string("node 2: in use (") + c.word_on + ")\n  caller     JOS\xC3\x89" +
      (c.location ? ", Lima, Peru" : ", location not kept") + " (security level " +
      (c.level ? "50" : "not kept") + ", minutes left not kept)\n";
  EXPECT_NE(check.out.find(caller), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("\nNo warnings.\n"), std::string::npos) << check.out;
}

// Traced through a logon and a logoff: every file of the board opened for
// reading only, and nothing locked.
TEST_P(EachKind, BoardFilesAreOnlyEverOpenedForReading) {
  if (::access(strace_binary, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const KindCase& c = GetParam();
  E2eBoard b;
  const std::string dir = b.dir / "bbs";
  write_sample_board(c.name, dir, true);
  const std::string log = b.dir / "strace.log";
  const std::string events = b.dir / "events.jsonl";
  PtySession s(
      b.traced_options(with({"-f", "-qq", "-e", "trace=%file,%desc", "-o", log, NODEWATCH_BINARY,
                             "--headless", "--events=" + events, "--board=" + dir},
                            c.count)));
  const auto has_line = [&](const char* event) {
    for (const std::string& line : lines_of(events))
      if (line.find(std::string("\"event\":\"") + event + "\"") != std::string::npos) return true;
    return false;
  };
  const bool logon = s.wait_until([&] { return has_line("logon"); }, passes(3));
  if (lines_of(log).empty()) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_TRUE(logon) << b.diagnostics(s);
  write_sample_board(c.name, dir, false);
  EXPECT_TRUE(s.wait_until([&] { return has_line("logoff"); }, passes(3)));
  s.signal_group(SIGTERM);
  EXPECT_EQ(s.wait_exit(5s), 0) << "the traced monitor ends on SIGTERM";

  int opened = 0;
  for (const std::string& line : lines_of(log)) {
    EXPECT_EQ(line.find("flock("), std::string::npos) << line;
    EXPECT_EQ(line.find("SETLK"), std::string::npos) << line;
    if (line.find(dir) == std::string::npos || line.find("open") == std::string::npos) continue;
    ++opened;
    for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"})
      EXPECT_EQ(line.find(flag), std::string::npos) << line;
  }
  EXPECT_GT(opened, 0) << "the board's files were read";
}

INSTANTIATE_TEST_SUITE_P(Boards, EachKind, ::testing::ValuesIn(kind_cases), E2E_CASE_NAMES);

// --board=DIR takes each kind from what DIR holds (above); a directory
// that holds none, or a KIND:DIR whose files are not there, is refused with
// one line saying why, in every mode.
TEST(BoardOption, ADirectoryThatIsNoBoardIsRefused) {
  struct Case {
    const char* name;
    std::string board;  // after --board=, BOARD for the test's directory
    std::string err;    // BOARD for the test's directory
  };
  const Case cases[] = {
      {"a directory of none of them", "BOARD/empty",
       "nodewatch: --board=BOARD/empty: BOARD/empty holds none of the boards nodewatch reads "
       "(semaphores, synchronet, wwiv, magicka, gamesrv or mystic); name its kind with "
       "--board=KIND:BOARD/empty\n"},
      {"no such directory", "BOARD/nowhere",
       "nodewatch: --board=BOARD/nowhere: BOARD/nowhere is not a directory\n"},
      {"a kind nodewatch does not know", "pcboard:BOARD/empty",
       "nodewatch: --board: 'pcboard' is not a kind of board (semaphores, synchronet, wwiv, "
       "magicka, gamesrv or mystic), and pcboard:BOARD/empty is not a directory\n"},
      {"a kind without its directory",
       "wwiv:", "nodewatch: --board=wwiv: needs the board's directory after the ':'\n"},
      {"a kind whose files are not there", "synchronet:BOARD/empty",
       "nodewatch: MODE: --board=synchronet:BOARD/empty: there is no ctrl/node.dab in "
       "BOARD/empty\n"},
      {"a board that does not say its nodes (a Mystic of another version), without NODES",
       "mystic:BOARD/mystic",
       "nodewatch: MODE: the mystic board in BOARD/mystic does not say how many nodes it has: "
       "give NODES\n"},
  };
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
    return text;
  };
  for (const Case& c : cases) {
    for (const char* mode : {"--check", "--json"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + mode);
      E2eBoard b;
      b.dir.mkdir("empty");
      write_sample_board("mystic", b.dir / "mystic", true);
      write_file(b.dir / "mystic/mystic.dat", mystic_config(b.dir / "mystic/data/", 4, 4096));
      const Printed p = run_plain(b, {mode, "--board=" + replaced(c.board, "BOARD", b.dir.path())});
      EXPECT_EQ(p.status, 1);
      EXPECT_EQ(p.out, "");
      EXPECT_EQ(replaced(p.err, b.dir.path(), "BOARD"), replaced(c.err, "MODE", mode));
    }
  }
}

// A board rewriting a record between nodewatch's two reads of it: read
// again, once, and the record as it now is shown; one that goes on
// changing is told, and nothing half-read is shown.
TEST(BoardFiles, ARecordThatChangesBetweenTwoReadsIsReadAgain) {
  struct Case {
    const char* name;
    int versions;  // rewrites, after the first read, the second...
    const char* state;
    bool warned;
  };
  const Case cases[] = {
      {"rewritten once", 1, "in use", false},
      {"rewritten after each read", 3, "off-hook", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    const std::string dir = b.dir / "bbs";
    write_sample_board("synchronet", dir, false);
    const std::string node_dab = dir + "/ctrl/node.dab";
    const std::string before = read_file(node_dab);
    write_sample_board("synchronet", dir, true);
    const std::string after = read_file(node_dab);
    write_file(node_dab, before);
    b.dir.mkdir("versions");
    for (int k = 1; k <= c.versions; ++k)
      write_file(b.dir / ("versions/" + std::to_string(k)), k % 2 ? after : before);
    PtyOptions o = b.options({"--json", "--board=" + dir});
    o.env.push_back(std::string("LD_PRELOAD=") + REWRITE_SHIM);
    o.env.push_back("NODEWATCH_REWRITE_FILE=" + node_dab);
    o.env.push_back("NODEWATCH_REWRITE_WITH=" + (b.dir / "versions"));
    // The sanitizer build must accept a library loaded before its runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    o.env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? asan + std::string(":") : "") +
                    "verify_asan_link_order=0");
    o.stdout_path = b.dir / "stdout.txt";
    write_file(o.stdout_path, "");
    PtySession s(o);
    const int status = s.wait_exit(10s);
    const std::string out = read_file(o.stdout_path);
    ASSERT_EQ(status, 0) << out << read_file(o.stderr_path);
    const Json doc = json_of(out);
    ASSERT_TRUE(doc.is_object()) << out;
    const JsonObject& second = doc.at("nodes").get_array().at(1).get_object();
    EXPECT_EQ(text_of(second.at("state")), c.state) << out;
    EXPECT_EQ(second.at("caller").is_object(), !c.warned) << out;
    const JsonArray& warnings = doc.at("warnings").get_array();
    EXPECT_EQ(!warnings.empty(), c.warned) << out;
    if (c.warned) {
      EXPECT_NE(boost::json::serialize(warnings).find("kept changing while it was read"),
                std::string::npos)
          << out;
    }
  }
}

}  // namespace

namespace {

// The semaphore board's callers from the door file a node's directory holds
// or --door-file names, in the character set --door-charset gives: node 1
// busy, its caller read through --json. The name is JOSÉ in UTF-8 or CP437.
TEST(DoorFiles, EachFileAndCharacterSet) {
  const std::string utf8 = "JOS\xC3\x89";
  const std::string cp437 = "JOS\x90";
  const auto door32 = [](const std::string& name) {
    return "2\n-1\n57600\nMy Board\n1\n" + name + "\nalias\n30\n546\n1\n1\n";
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // in node 1's directory
    std::vector<std::string> args;
    std::string first_name;  // as --json gives it, UTF-8; empty: no caller
    bool minutes;            // its minutes left are known
  };
  const Case cases[] = {
      {"UTF-8 DORINFO read as CP437 (the default)",
       {{"dorinfo1.def", door(utf8, "X", "Lima", "50", "20")}},
       {},
       "JOS\xE2\x94\x9C\xC3\xAB",  // ├ë
       true},
      {"UTF-8 DORINFO with utf8",
       {{"dorinfo1.def", door(utf8, "X", "Lima", "50", "20")}},
       {"--door-charset=utf8"},
       utf8,
       true},
      {"UTF-8 DORINFO with auto",
       {{"dorinfo1.def", door(utf8, "X", "Lima", "50", "20")}},
       {"--door-charset=auto"},
       utf8,
       true},
      {"CP437 DORINFO with auto",
       {{"dorinfo1.def", door(cp437, "X", "Lima", "50", "20")}},
       {"--door-charset=auto"},
       utf8,
       true},
      {"DOOR32.SYS where there is no DORINFO, its 546 minutes kept",
       {{"door32.sys", door32(utf8)}},
       {"--door-charset=auto"},
       utf8,
       true},
      {"DOOR32.SYS named though DORINFO is there",
       {{"dorinfo1.def", door("ANN", "X", "Oslo", "50", "20")}, {"DOOR32.SYS", door32(cp437)}},
       {"--door-file=door32.sys"},
       utf8,
       true},
      {"a DOOR32.SYS cut short gives no caller",
       {{"door32.sys", door32(cp437).substr(0, 20)}},
       {},
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.set(1, 'b');
    for (const auto& [name, bytes] : c.files) b.door_file(1, bytes, name);
    const Printed p = run_plain(b, with(with({"--json"}, c.args), {"1"}));
    ASSERT_EQ(p.status, 0) << p.err;
    const Json doc = json_of(p.out);
    ASSERT_TRUE(doc.is_object()) << p.out;
    const Json& caller = doc.at("nodes").get_array().at(0).at("caller");
    if (c.first_name.empty()) {
      EXPECT_TRUE(caller.is_null()) << p.out;
      continue;
    }
    ASSERT_TRUE(caller.is_object()) << p.out;
    EXPECT_EQ(text_of(caller.at("first_name")), c.first_name) << p.out;
    EXPECT_EQ(caller.get_object().contains("minutes_left"), c.minutes) << p.out;
  }
}

}  // namespace
