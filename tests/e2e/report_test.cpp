// --check and --json on the real binary: what each prints, its exit status,
// and that neither draws, waits for a key, blocks or changes a file, whatever
// stands in the watched places.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sessions/json_text.h"
#include "tests/e2e/board.h"
#include "tests/support/json_value.h"
#include "tests/support/scoped_time_zone.h"

namespace {

// Every name under the board with its type, size and change time, to show
// that nothing was written.
std::map<std::string, std::string> stamps(const TempDir& dir) {
  // Keyed by path, so two of these maps differ when a name appears or goes as well as when an
  // entry's type, size or modification time changes. Access time is left out, since merely reading
  // a file may move it.
  std::map<std::string, std::string> seen;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string path = e.path().string();
    // The output of the program under test is redirected to files of these names under the board,
    // so they change in a run that touches nothing else.
    if (path.ends_with("stdout.txt") || path.ends_with("stderr.txt")) continue;
    struct stat st {};
    // lstat stamps a symlink itself. With stat the looped links of mixed_board would fail and drop
    // out of the map, and the link to /dev/zero would be stamped as the device.
    if (::lstat(path.c_str(), &st) != 0) continue;
    // The mode holds the file type next to the permission bits. The nanoseconds show a rewrite
    // that leaves the size alone and falls in the same second.
    seen[path] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                 std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return seen;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the text just put in, so a replacement that itself contains the
  // searched text is not replaced again. The searched text must not be empty: find would match it
  // at each position and the loop would not end.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// A door file at the start of a 2 GB sparse file.
void huge_door_file(const std::string& path, const std::string& contents) {
  write_file(path, contents);
  // Growing a file with truncate leaves the written lines at its start and a hole behind them that
  // reads as zero bytes, so almost no disk is used. The shift is done on a long long because 2 <<
  // 30 is 2147483648, one more than a 32-bit int holds.
  ASSERT_EQ(truncate(path.c_str(), 2LL << 30), 0);
}

// A board with something of everything: a caller, upper-case names, a door
// file named by node, and watched names that are a FIFO, a symlink loop, a
// device, a directory and a huge file.
void mixed_board(E2eBoard& b) {
  b.set(1, 'b');
  b.door_file(1, door("JOHN", "SMITH", "SPRINGFIELD, IL", "100", "45"));
  // Node 2 is ready, found by its upper-case name, and has no busy file. The complete door file
  // beside it must therefore not bring its caller into the output.
  b.dir.write("sem/RAREADY.2", "");
  b.dir.write("n2/DORINFO2.DEF", door("STALE", "CALLER", "", "1", "1"));
  // Opening a FIFO for reading blocks until somebody writes to it, so a program that opened this
  // name in the plain way would hang here.
  ASSERT_EQ(mkfifo((b.dir / "sem/raready.3").c_str(), 0644), 0);
  // The two links point at each other, and a symlink may be made before its target exists.
  // Following either one fails with ELOOP, which --check words as "Too many levels of symbolic
  // links".
  ASSERT_EQ(symlink((b.dir / "sem/rabusy.3.b").c_str(), (b.dir / "sem/rabusy.3").c_str()), 0);
  ASSERT_EQ(symlink((b.dir / "sem/rabusy.3").c_str(), (b.dir / "sem/rabusy.3.b").c_str()), 0);
  // Reading /dev/zero never reaches an end, so a reader that took this name for a door file would
  // not finish.
  ASSERT_EQ(symlink("/dev/zero", (b.dir / "n3/dorinfo1.def").c_str()), 0);
  b.set(4, 'b');
  // A directory holds the first door file name of node 4, so the caller has to come from the
  // second name, which is there in upper case.
  b.dir.mkdir("n4/dorinfo1.def");
  // The first name holds an escape sequence that clears a terminal, a bell and the byte 0x81,
  // which is a u with diaeresis in code page 437. Copied out raw, it would act on the terminal.
  huge_door_file(b.dir / "n4/DORINFO4.DEF", door("\x1b[2J\a\x81", "X", "HOME", "10", "20"));
}

TEST(Check, ListsTheWatchedFilesAndWhatIsThere) {
  E2eBoard b;
  mixed_board(b);
  const auto before = stamps(b.dir);
  const Printed p = run_plain(b, {"--check", "4"});
  // The status is 1 because of the single warning about the semaphore that cannot be read. The
  // FIFO, the device and the directory are listed as not regular files and bring no warning of
  // their own.
  EXPECT_EQ(p.status, 1) << p.err;
  // The temporary directory differs from run to run, so its path is turned into BOARD before the
  // whole output is compared. Node 3 counts as off-hook, because neither its FIFO nor its looped
  // link passes for a semaphore.
  EXPECT_EQ(replaced(p.out, b.dir.path(), "BOARD"),
            "sysop.cfg\n"
            "  line 1, semaphores  BOARD/sem/\n"
            "  line 2, node 1      BOARD/n1/\n"
            "  line 3, node 2      BOARD/n2/\n"
            "  line 4, node 3      BOARD/n3/\n"
            "  line 5, node 4      BOARD/n4/\n"
            "\n"
            "watching\n"
            "  BOARD/sem/  watched (inotify)\n"
            "  BOARD/n1/   watched (inotify)\n"
            "  BOARD/n2/   watched (inotify)\n"
            "  BOARD/n3/   watched (inotify)\n"
            "  BOARD/n4/   watched (inotify)\n"
            "\n"
            "node 1: in use\n"
            "  ready      BOARD/sem/raready.1    absent\n"
            "  busy       BOARD/sem/rabusy.1     present\n"
            "  door file  BOARD/n1/dorinfo1.def  present\n"
            "  caller     JOHN SMITH, SPRINGFIELD, IL (security level 100, 45 minutes left)\n"
            "\n"
            "node 2: ready\n"
            "  ready      BOARD/sem/raready.2    found as RAREADY.2\n"
            "  busy       BOARD/sem/rabusy.2     absent\n"
            "  door file  BOARD/n2/dorinfo1.def  absent\n"
            "    or       BOARD/n2/dorinfo2.def  found as DORINFO2.DEF\n"
            "\n"
            "node 3: off-hook\n"
            "  ready      BOARD/sem/raready.3    not a regular file\n"
            "  busy       BOARD/sem/rabusy.3     unreadable\n"
            "  door file  BOARD/n3/dorinfo1.def  not a regular file\n"
            "    or       BOARD/n3/dorinfo3.def  absent\n"
            "\n"
            "node 4: in use\n"
            "  ready      BOARD/sem/raready.4    absent\n"
            "  busy       BOARD/sem/rabusy.4     present\n"
            "  door file  BOARD/n4/dorinfo1.def  not a regular file\n"
            "    or       BOARD/n4/dorinfo4.def  found as DORINFO4.DEF\n"
            // The caller's control bytes as the PC shows them.
            "  caller     \u2190[2J\u2022\u00fc X, HOME (security level 10, 20 minutes left)\n"
            "\n"
            "warning: node 3: busy semaphore BOARD/sem/rabusy.3 cannot be read (Too many levels "
            "of symbolic links)\n");
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.terminal, "") << "nothing drawn";
  EXPECT_EQ(stamps(b.dir), before) << "nothing written";
}

// Each warning names its sysop.cfg line; only the lines of the semaphores and
// of the nodes watched are looked at.
TEST(Check, WarnsAboutSysopCfgLines) {
  // One sysop.cfg, the number of nodes to check, and the whole warning block expected of it. The
  // text "No warnings.\n" also stands for exit status 0 further down.
  struct Case {
    const char* name;
    const char* config;  // BOARD stands for the board's directory
    const char* nodes;
    const char* warnings;
  };
  // The byte-order mark is a literal of its own because a hex escape takes in all hex digits that
  // follow: written together, the B of BOARD would become part of the last byte.
  const Case cases[] = {
      {"all well", "BOARD/sem/\nBOARD/n1/\nBOARD/n2/\n", "2", "No warnings.\n"},
      {"empty and missing lines are the current directory", "\nBOARD/n1/\n\n", "4",
       "No warnings.\n"},
      {"no trailing separator", "BOARD/sem\nBOARD/n1\nBOARD/n2/\n", "2",
       "warning: sysop.cfg line 1: BOARD/sem lacks its trailing '/', so nodewatch looks for "
       "BOARD/semraready.1\n"
       "warning: sysop.cfg line 2: BOARD/n1 lacks its trailing '/', so nodewatch looks for "
       "BOARD/n1dorinfo1.def\n"},
      {"no such directory", "BOARD/sem/\nBOARD/n1/\nBOARD/N2/\n", "2",
       "warning: sysop.cfg line 3: BOARD/N2/ does not exist\n"},
      {"a DOS path", "C:\\BBS\\SEM\\\nBOARD/n1/\n", "1",
       "warning: sysop.cfg line 1: C:\\BBS\\SEM\\ does not exist; a DOS path: give the host's, "
       "such as /home/sysop/dos/BBS/SEM/ for 'mount c /home/sysop/dos'\n"},
      // Characters that cannot be seen are shown, and named.
      {"a blank at the end", "BOARD/sem/ \nBOARD/n1/\n", "1",
       "warning: sysop.cfg line 1: 'BOARD/sem/\u2420' does not exist; it holds a blank at the end "
       "(shown as \u2420)\n"},
      {"a tab, in a file of CR LF lines", "BOARD/sem/\r\nBOARD/n1/\t\r\n", "1",
       "warning: sysop.cfg line 2: 'BOARD/n1/\u2409' does not exist; it holds a tab (shown as "
       "\u2409)\n"},
      {"a byte-order mark",
       "\xef\xbb\xbf"
       "BOARD/sem/\nBOARD/n1/\n",
       "1",
       "warning: sysop.cfg line 1: '\\ufeffBOARD/sem/' does not exist; it holds a byte-order mark "
       "(shown as \\ufeff)\n"},
      {"lines ending in CR alone", "BOARD/sem/\rBOARD/n1/\r", "1",
       "warning: sysop.cfg line 1: 'BOARD/sem/\u240dBOARD/n1/\u240d' does not exist; it holds a "
       "carriage return that ends no line (shown as \u240d): lines end in LF or CR LF, and "
       "nodewatch reads past a CR alone\n"},
      {"a no-break space", "BOARD/sem/\nBOARD/n1\xc2\xa0/\n", "1",
       "warning: sysop.cfg line 2: 'BOARD/n1\\u00a0/' does not exist; it holds a no-break space "
       "(shown as \\u00a0)\n"},
      {"a tab and blanks at the end", "BOARD/s\tem/  \nBOARD/n1/\n", "1",
       "warning: sysop.cfg line 1: 'BOARD/s\u2409em/\u2420\u2420' does not exist; it holds a tab "
       "(shown as \u2409) and a blank at the end (shown as \u2420)\n"},
      {"a file for a directory", "BOARD/sysop.cfg/\nBOARD/n1/\n", "1",
       "warning: sysop.cfg line 1: BOARD/sysop.cfg/ is not a directory\n"},
      {"control characters in a line", "BOARD/\x1b[2J\x9b/\nBOARD/n1/\n", "1",
       "warning: sysop.cfg line 1: BOARD/\u2190[2J\u00a2/ does not exist\n"},
      {"a node that is not watched", "BOARD/sem/\nBOARD/n1/\nBOARD/gone/\n", "1", "No warnings.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.dir.write("sysop.cfg", replaced(c.config, "BOARD", b.dir.path()));
    const Printed p = run_plain(b, {"--check", c.nodes});
    const std::string out = replaced(p.out, b.dir.path(), "BOARD");
    // The warnings are the last block of the output, so the text behind the last blank line is
    // compared whole. An extra or missing warning fails the case just as a wrong one does.
    const std::size_t end = out.rfind("\n\n");
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_EQ(out.substr(end + 2), c.warnings);
    const bool none = std::string(c.warnings) == "No warnings.\n";
    EXPECT_EQ(p.status, none ? 0 : 1);

    // --json gives the same warnings, and its status stays 0.
    const Printed j = run_plain(b, {"--json", c.nodes});
    EXPECT_EQ(j.status, 0) << j.err;
    // --json gives bare warning texts in an array. Putting the prefix and the newline back lets
    // one expected string serve both modes, and checks the order of the warnings too.
    std::string listed;
    const Json doc = json_of(j.out);
    for (const Json& w : doc.at("warnings").as_array())
      listed += "warning: " + replaced(text_of(w), b.dir.path(), "BOARD") + "\n";
    // Where --check prints "No warnings." the array is simply empty, so the expected text is empty
    // as well.
    EXPECT_EQ(listed, none ? "" : c.warnings);
  }
}

// A short door file is named as the file that was read: the node's own,
// by the name it was found as.
TEST(Check, NamesTheDoorFileItRead) {
  E2eBoard b;
  b.set(2, 'b');
  // Five lines where a door file has twelve. The warning must give the name in the directory,
  // DORINFO2.DEF, and not the lower-case name that was looked for.
  b.dir.write("n2/DORINFO2.DEF", "BBS\nSYSOP\nX\nCOM1\n19200\n");
  const Printed p = run_plain(b, {"--check", "2"});
  EXPECT_EQ(p.status, 1);
  EXPECT_NE(replaced(p.out, b.dir.path(), "BOARD")
                .find("warning: node 2: door file BOARD/n2/DORINFO2.DEF has 5 of its 12 lines"),
            std::string::npos)
      << p.out;
}

TEST(Json, GivesEachNodesStateAndCaller) {
  E2eBoard b;
  mixed_board(b);
  b.set(3, 'b');  // in use, but its door file is a device
  b.dir.remove("sem/raready.3");
  // Numbers converted as the panel converts minutes.
  b.door_file(1, door("JOHN", "SMITH", "SPRINGFIELD, IL", "70000", " +12x"));
  // Taken after the last change the test itself makes to the board, so that a difference later can
  // come only from the run.
  const auto before = stamps(b.dir);
  const Printed p = run_plain(b, {"--json", "4"});
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.terminal, "") << "nothing drawn";
  EXPECT_EQ(stamps(b.dir), before) << "nothing written";
  // Bytes with the high bit set are let through, as they belong to UTF-8 sequences. They need a
  // test of their own because, where char is signed, they are negative and fail the comparison
  // with 0x20.
  for (char c : p.out)
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f) || (c & 0x80)) << "control byte " << int(c);
  // The level 70000 wraps at 16 bits: 70000 - 65536 = 4464. The minutes " +12x" give 12, as the
  // blank and the sign are accepted and reading stops at the x. The caller of node 4 keeps its
  // escape and bell as characters here, where --check shows them as glyphs.
  const Json expected = JsonObject{
      {"nodes", JsonArray{JsonObject{{"node", 1},
                                     {"state", "in use"},
                                     {"caller", JsonObject{{"first_name", "JOHN"},
                                                           {"last_name", "SMITH"},
                                                           {"location", "SPRINGFIELD, IL"},
                                                           {"security_level", 4464},
                                                           {"minutes_left", 12}}}},
                          JsonObject{{"node", 2}, {"state", "ready"}, {"caller", nullptr}},
                          JsonObject{{"node", 3}, {"state", "in use"}, {"caller", nullptr}},
                          JsonObject{{"node", 4},
                                     {"state", "in use"},
                                     {"caller", JsonObject{{"first_name", "\x1b[2J\a\u00fc"},
                                                           {"last_name", "X"},
                                                           {"location", "HOME"},
                                                           {"security_level", 10},
                                                           {"minutes_left", 20}}}}}},
      {"warnings", JsonArray()}};
  EXPECT_EQ(json_of(p.out), expected) << p.out;
  // Keys in the order given.
  EXPECT_LT(p.out.find("\"node\""), p.out.find("\"state\""));
  // find stops at the first match, so this compares the keys within the first caller listed, that
  // of node 1.
  EXPECT_LT(p.out.find("\"first_name\""), p.out.find("\"minutes_left\""));
}

TEST(Json, EscapesEveryControlCharacter) {
  E2eBoard b;
  b.set(1, 'b');
  std::string first;
  // Line feed and carriage return would end the door file's line, and 0x1a is the DOS end-of-file
  // mark, so none of the three can be part of a name. That leaves 28 of the 31 codes, and DEL is
  // added below.
  for (int c = 1; c < 0x20; ++c)
    if (c != '\n' && c != '\r' && c != 0x1a) first += static_cast<char>(c);
  first += "\x7f";
  b.door_file(1, door(first, "", "", "1", "1"));
  const Printed p = run_plain(b, {"--json", "1"});
  ASSERT_EQ(p.status, 0) << p.err;
  // Unlike the check in the test before, this one lets no high byte through, since all the text
  // put in is ASCII.
  for (char c : p.out)
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << "control byte " << int(c);
  EXPECT_NE(p.out.find("\\u001b"), std::string::npos);
  // JSON does not demand an escape for DEL, so a parser would accept it raw as well. That is why
  // the escape is looked for in the text of the output.
  EXPECT_NE(p.out.find("\\u007f"), std::string::npos);
  // Reading the document back must give the same characters, which shows that each escape stands
  // for the right one.
  EXPECT_EQ(text_of(json_of(p.out).at("nodes").at(0).at("caller").at("first_name")), first);
}

// What is there but cannot be read by the user nodewatch runs as is a
// warning naming that user, and --json lists it as unreadable for each node
// it hides, so that a script can tell a refusal from a board still writing.
TEST(CheckAndJson, SayWhatTheUserCannotRead) {
  // An empty path means that nothing is made unreadable, and an empty warning that none is
  // expected; the code below tests the first character of each.
  struct Case {
    const char* name;
    const char* path;  // under the board, made unreadable to others
    mode_t mode;
    const char* warning;  // BOARD stands for the board's directory
    std::vector<int> hidden_nodes;
  };
  const Case cases[] = {
      {"all readable", "", 0, "", {}},
      {"a semaphore directory of 0700",
       "sem",
       0700,
       "warning: sysop.cfg line 1: BOARD/sem/ cannot be read by user nobody (uid 65534), the "
       "user nodewatch runs as (Permission denied): every file in it shows as absent\n",
       {1, 2}},
      {"a door file of 0600",
       "n1/dorinfo1.def",
       0600,
       "warning: node 1: door file BOARD/n1/dorinfo1.def cannot be read by user nobody (uid "
       "65534), the user nodewatch runs as (Permission denied)\n",
       {1}},
      {"a node directory of 0700",
       "n2",
       0700,
       "warning: sysop.cfg line 3: BOARD/n2/ cannot be read by user nobody (uid 65534), the "
       "user nodewatch runs as (Permission denied): every file in it shows as absent\n",
       {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    // The other user has to be able to pass through the board's own directory, or everything below
    // it would be out of reach in each case, the readable one included.
    ASSERT_EQ(chmod(b.dir.path().c_str(), 0755), 0);
    const std::string why = cannot_run_unprivileged(b.dir.path());
    if (!why.empty()) GTEST_SKIP() << "unreadable files need an unprivileged user: " << why;
    b.set(1, 'b');
    b.door_file(1, door("JOHN", "SMITH", "SPRINGFIELD, IL", "100", "45"));
    b.set(2, 'b');
    b.door_file(2, door("ANN", "LEE", "PERTH, WA", "20", "30"));
    if (*c.path) {
      // Done after the semaphores and door files are written, so that what the program cannot read
      // really is there.
      ASSERT_EQ(chmod((b.dir / c.path).c_str(), c.mode), 0);
    }
    const auto as_nobody = [&](std::vector<std::string> args) {
      PtyOptions o = b.options(std::move(args));
      // Only root can turn into another user, so the hook is set for root alone.
      if (geteuid() == 0) o.before_exec = become_nobody;
      o.stdout_path = b.dir / "stdout.txt";
      write_file(o.stdout_path, "");
      // The file is made beforehand and opened to everybody, so that it can be written to after
      // the change of user. The chmod is needed because the umask may have taken the write
      // permission away from others.
      chmod(o.stdout_path.c_str(), 0666);
      PtySession s(o);
      Printed p;
      // The exit is waited for before the two files are read, so that they are complete.
      p.status = s.wait_exit(10s);
      p.out = replaced(read_file(o.stdout_path), b.dir.path(), "BOARD");
      p.err = read_file(o.stderr_path);
      return p;
    };

    const Printed check = as_nobody({"--check", "2"});
    EXPECT_EQ(check.status, *c.warning ? 1 : 0) << check.out << check.err;
    // The leading newline finds a warning at the start of a line only, and the + 1 drops it again.
    // From there to the end of the output the text must be the one warning expected.
    const std::size_t warnings_at = check.out.find("\nwarning: ");
    EXPECT_EQ(
        warnings_at == std::string::npos ? "No warnings.\n" : check.out.substr(warnings_at + 1),
        *c.warning ? c.warning : "No warnings.\n")
        << check.out;

    const Printed json = as_nobody({"--json", "2"});
    EXPECT_EQ(json.status, 0) << json.err;
    const Json doc = json_of(json.out);
    for (const Json& node : doc.at("nodes").as_array()) {
      const int n = static_cast<int>(node.at("node").as_int64());
      const bool hidden =
          std::find(c.hidden_nodes.begin(), c.hidden_nodes.end(), n) != c.hidden_nodes.end();
      SCOPED_TRACE("node " + std::to_string(n));
      // The key itself is absent on a node with nothing hidden, so a script can test for its
      // presence. A semaphore directory that is closed hides both nodes, while a closed door file
      // hides its own node alone.
      ASSERT_EQ(node.as_object().contains("unreadable"), hidden) << json.out;
      if (hidden) {
        // In the cases above a mode of 0700 marks a directory, which is listed with a trailing
        // slash: "n2" is expected as BOARD/n2/, and "n1/dorinfo1.def" as it stands. A new case for
        // a directory has to use 0700 too.
        EXPECT_EQ(node.at("unreadable"),
                  JsonArray({std::string("BOARD/") + c.path + (c.mode == 0700 ? "/" : "")}));
        EXPECT_TRUE(node.at("caller").is_null());
      } else {
        EXPECT_FALSE(node.at("caller").is_null()) << "a caller where all is readable";
      }
    }
    // One warning is expected even where the closed directory hides two nodes. The assertion ends
    // the test before the first element is taken from an array that may be empty.
    ASSERT_EQ(doc.at("warnings").as_array().size(), *c.warning ? 1u : 0u) << json.out;
    if (*c.warning) {
      EXPECT_EQ("warning: " + text_of(doc.at("warnings").at(0)) + "\n", c.warning);
    }
  }
}

// Neither mode waits for a key or draws: a count they cannot use or a
// missing sysop.cfg ends them at once, with nothing on the terminal.
TEST(CheckAndJson, RefuseWhatTheyCannotUse) {
  // --check prints this on standard output and --json on standard error, so a script reading the
  // JSON never gets this text in its place. The line about pressing a key is printed, yet the
  // program ends without waiting for one.
  constexpr const char* no_config =
      "\nCan't locate the sysop.cfg file...\nPlease make sure it is in this directory!\n"
      "If you need more help, consult the docs.\nPress any key to exit....\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool config;
    const char* out;
    const char* err;
    // Most cases end with 1; giving both modes at once is an error in the options and ends with 2.
    int status = 1;
  };
  const Case cases[] = {
      {"check without a count",
       {"--check"},
       true,
       "",
       "nodewatch: --check needs the number of nodes, 1 to 4\n"},
      {"check of 5 nodes",
       {"--check", "5"},
       true,
       "",
       "nodewatch: --check takes 1 to 4 nodes, not '5'\n"},
      {"check of 0 nodes",
       {"--check", "0"},
       true,
       "",
       "nodewatch: --check takes 1 to 4 nodes, not '0'\n"},
      {"check of -2 nodes",
       {"--check", "-2"},
       true,
       "",
       "nodewatch: --check takes 1 to 4 nodes, not '-2'\n"},
      {"check without sysop.cfg", {"--check", "4"}, false, no_config, ""},
      {"json without a count",
       {"--json"},
       true,
       "",
       "nodewatch: --json needs the number of nodes, 1 to 4\n"},
      {"json of abc nodes",
       {"--json", "abc"},
       true,
       "",
       "nodewatch: --json takes 1 to 4 nodes, not 'abc'\n"},
      {"json without sysop.cfg", {"--json", "4"}, false, "", no_config},
      {"both at once",
       {"--check", "--json", "4"},
       true,
       "",
       "nodewatch: --check and --json cannot go together (nodewatch --help lists the options)\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    if (!c.config) b.dir.remove("sysop.cfg");
    const Printed p = run_plain(b, c.args);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, c.err);
    EXPECT_EQ(p.terminal, "");
  }
}

// The lookup that ignores case keeps no more than 16 of a directory's
// entries a pass, so a directory stuffed with case variants of a watched name
// costs a bounded number of file tests. Counted from the system calls.
TEST(Check, TriesABoundedNumberOfCaseVariants) {
  if (::access(strace_binary, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  E2eBoard b;
  // 63 spellings of "raready.1" (its first six letters up or down, never all
  // down), each a directory, so that none of them is the file and every one
  // would be tried.
  const std::string name = "raready.1";
  // Bit k puts letter k in upper case, so 5, with bits 0 and 2 set, gives "RaReady.1". Starting at
  // 1 leaves out the watched name itself.
  for (int bits = 1; bits < 64; ++bits) {
    std::string variant = name;
    for (int k = 0; k < 6; ++k)
      if (bits & (1 << k)) variant[k] = static_cast<char>(variant[k] - 'a' + 'A');
    b.dir.mkdir("sem/" + variant);
  }
  const std::string log = b.dir / "strace.log";
  // The trace is limited to calls that take a file name, so reading the directory's entries does
  // not count, but each test of a variant does. -f follows child processes as well.
  PtyOptions o = b.traced_options(
      {"-f", "-qq", "-e", "trace=%file", "-o", log, NODEWATCH_BINARY, "--check", "1"});
  o.stdout_path = b.dir / "stdout.txt";
  write_file(o.stdout_path, "");
  PtySession s(o);
  const int status = s.wait_exit(20s);
  const std::string calls = read_file(log);
  // Without an execve in the log strace did not get to run the program, as where tracing is
  // forbidden. This has to come before the status is checked, or such a machine would fail the
  // test instead of skipping it.
  if (calls.find("execve") == std::string::npos) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_EQ(status, 0) << read_file(o.stderr_path);

  std::set<std::string> tried;
  // Each path runs from "/sem/", five characters long, to the closing quote strace puts after it.
  // The set counts a variant once however many calls name it.
  for (std::size_t at = 0; (at = calls.find("/sem/", at)) != std::string::npos; ++at) {
    const std::size_t end = calls.find('"', at);
    const std::string file = calls.substr(at + 5, end - at - 5);
    // The length keeps out "rabusy.1" and the bare directory, and the comparison keeps out the
    // watched name, which leaves the variants.
    if (file.size() == name.size() && file != name) tried.insert(file);
  }
  // Without this the upper limit would also hold for a trace in which no variant was found at all.
  EXPECT_GT(tried.size(), 0u) << "the variants are looked at";
  EXPECT_LE(tried.size(), 16u) << "only 16 of the 63 variants are tried";
}

}  // namespace

namespace {

// With --status-file, --check tells how the outputs of the monitor that
// writes it have fared, and warns of each loss; it never waits on what
// stands at the path.
TEST(Check, TellsWhatTheOutputsLostAsTheStatusFileSays) {
  // The time in the status document is expected with the offset +00:00, so the zone is fixed
  // before the document is made.
  const ScopedTimeZone utc("UTC0");
  StatusView view;
  view.nodes = {{1, NodeState::ready, std::nullopt}};
  view.running = false;
  // Lines dropped come first and failed writes second, as the expected "3 lines dropped, 1 write
  // failed" shows. The caller log has zeros for both, so it is listed without a warning.
  view.outputs.events = OutputCounts{3, 1};
  view.outputs.log = OutputCounts{0, 0};
  view.outputs.status_file = OutputCounts{0, 2};
  // The program's own function writes the document, so the test follows the real format instead of
  // a copy kept by hand.
  const std::string stopped_with_losses = status_document(view, 1798189200, false);
  struct Case {
    const char* name;
    std::optional<std::string> document;  // nullopt: no file; "fifo": a FIFO
    int status;
    std::string section;
  };
  const Case cases[] = {
      {"not written yet", std::nullopt, 0,
       "outputs, as the status file BOARD/status.json tells\n  not written yet\n"},
      {"a stopped monitor's, with losses", stopped_with_losses, 1,
       "outputs, as the status file BOARD/status.json tells\n"
       "  written       2026-12-25T09:00:00+00:00, the monitor stopped\n"
       "  events file   3 lines dropped, 1 write failed\n"
       "  caller log    0 sessions dropped, 0 writes failed\n"
       "  status file   2 writes failed\n"
       "  our messages  0 lines standard error could not take\n"
       "\n"
       "warning: 3 lines never reached the events file (the status file BOARD/status.json)\n"
       "warning: 2 writes of the status file failed (the status file BOARD/status.json)\n"},
      {"a proxy's error page", std::string("<html>502</html>"), 1,
       "outputs, as the status file BOARD/status.json tells\n  no status document\n\n"
       "warning: the status file BOARD/status.json holds no status document\n"},
      {"a FIFO", std::string("fifo"), 1,
       "outputs, as the status file BOARD/status.json tells\n  no status document\n\n"
       "warning: the status file BOARD/status.json holds no status document\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    // A ready node with nothing wrong adds no warning, so the exit status depends on the status
    // file alone.
    b.set(1, 'r');
    const std::string path = b.dir / "status.json";
    // An empty optional equals no string, so the case without a document passes both branches and
    // leaves the path free. Nobody writes to the FIFO, so a plain open of it for reading would
    // hang the run.
    if (c.document == "fifo")
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    else if (c.document)
      write_file(path, *c.document);
    const Printed p = run_plain(b, {"--check", "--status-file=" + path, "1"});
    EXPECT_EQ(p.status, c.status) << p.err;
    const std::string out = replaced(p.out, b.dir.path(), "BOARD");
    const std::size_t at = out.find("outputs, as");
    ASSERT_NE(at, std::string::npos) << out;
    // The section is the last part of the output and is compared to its end. Cases that end with 1
    // carry their warnings in the expected text, while the one that ends with 0 gets the closing
    // line added here.
    EXPECT_EQ(out.substr(at), c.section + (c.status == 0 ? "\nNo warnings.\n" : "")) << out;
  }
}

}  // namespace
