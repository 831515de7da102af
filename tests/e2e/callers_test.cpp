// Who called, on the real binary: the last-callers page after a scripted
// board and back to the monitor as it was; the calls of today across
// midnight under a faked clock; the caller log written, read back and
// printed by --last; the status file, which a reader in a tight loop never
// sees half of, which --public keeps to what the open web may see, and which
// steady passes leave alone between heartbeats; and the who's-online page in
// headless Chromium over a status file the program wrote.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/vga_palette.h"
#include "sessions/json_text.h"
#include "tests/e2e/board.h"
#include "tests/support/json_value.h"
#include "tests/support/web_page.h"

namespace {

// 2026-12-25 09:00:00 UTC, the faked clock's day.
constexpr std::int64_t christmas_nine = 1798189200;

// Builds one finished session and passes it through logoff_event and event_line, so the seeded log
// lines have the form the program's own code gives them, not hand-written JSON. Times are seconds
// since 1970. Last name, location, level 10 and 20 minutes are fixed, which is why expected rows
// elsewhere read LOGGED, OLDTOWN and 10. The session is marked as seen from its start; the part
// lambda in LastShowsACallAcrossRestartsOnce builds the other kind.
std::string logoff_line(int node, const char* first, std::int64_t since, std::int64_t until,
                        EndReason reason = EndReason::ready) {
  const Session s{node, CallerRecord{first, "LOGGED", "OLDTOWN", 10, 20}, since, true};
  return event_line(logoff_event({s, until, reason})) + "\n";
}

// Gives the lines that end in a newline, without it. Text after the last newline is dropped, so
// "a\nb" gives just "a" and an empty text gives nothing. Waits on a line count therefore count a
// line once it is complete, not while it is half written.
std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = read_file(path);
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.substr(at, nl - at));
  return lines;
}

// Every row as text and colours, but the spinner and the clock, which go on
// turning: one line a row, so that a difference shows as the rows it is in.
std::vector<std::string> still_rows(const VtermScreen& s) {
  std::vector<std::string> rows;
  for (int y = 1; y <= 25; ++y) {
    // The row number goes in front so that a failed comparison of two rows tells which row of the
    // screen it was. Rows and columns count from 1 here, as in the screen's own calls.
    std::string row = std::to_string(y) + ": ";
    for (int x = 1; x <= 80; ++x) {
      // The clock takes five cells, as in "10:00", and the spinner one. Both change from pass to
      // pass, so with them in, two snapshots of the same board would differ.
      if (y == spinner_at.y && (x == spinner_at.x || (x >= clock_at.x && x < clock_at.x + 5)))
        continue;
      const SeenCell c = s.cell(x, y);
      // A cell is written as its text, foreground, background and a "b" when it blinks, such as
      // "A/15,1b ". A wrong colour or a lost blink thus shows as a difference even where the
      // letters are the same.
      row += s.text(x, y, 1) + "/" + std::to_string(c.fg) + "," + std::to_string(c.bg) +
             (c.blink ? "b " : " ");
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(CallersPage, ShowsWhoCalledAndGoesBackToTheMonitorAsItWas) {
  E2eBoard board;
  board.copy_art();
  board.fake_clock("2026-12-25 10:00:05");
  // Two sessions of the day before and one of this morning in the log.
  board.dir.write("callers.log",
                  logoff_line(2, "EVE", christmas_nine - 86400, christmas_nine - 86000) +
                      logoff_line(3, "OLD", christmas_nine - 86400 + 60, christmas_nine - 85000) +
                      logoff_line(4, "DAWN", christmas_nine, christmas_nine + 1500));
  // Node 1 is put in use before the program starts and node 3 after it. The two sessions must come
  // out different in the log: ANN's with seen_start false, BOB's with it true, as the checks at
  // the end of the test read them.
  board.set_all('r');
  board.set(1, 'b');
  board.door_file(1, door("ANN", "LEE", "PERTH, WA", "100", "45"));
  auto s = board.start({"--log=" + (board.dir / "callers.log"), "4"});
  ASSERT_TRUE(
      s->wait_until([&] { return label_shows(s->screen(), 1, in_use_label.text); }, passes(2)))
      << board.diagnostics(*s);
  // ANN leaves; BOB calls on node 3.
  board.set(1, 'r');
  // The door file is written before the node turns in use, since the pass that first sees the node
  // in use reads the caller from it. The other way round, a pass falling between the two lines
  // could find no BOB there.
  board.door_file(3, door("BOB", "ROSS", "KELOWNA, BC", "20", "30"));
  board.set(3, 'b');
  ASSERT_TRUE(s->wait_until(
      [&] {
        return s->screen().text(field_at(3, first_name).x, field_at(3, first_name).y, 3) == "BOB";
      },
      passes(2)))
      << board.diagnostics(*s);
  // Gives the rest of the screen time to settle after BOB's name has appeared. The rows kept next
  // are compared cell by cell at the end, so a late change in them would look like a fault in
  // coming back from the page.
  s->pump(passes(1) - pass);
  const std::vector<std::string> before = still_rows(s->screen());
  EXPECT_EQ(s->screen().text(callers_hint_at.x, callers_hint_at.y, 16), callers_hint_text);
  EXPECT_EQ(text_at(s->screen(), key_hint_at, key_hint_width), key_hint);

  s->send("l");
  ASSERT_TRUE(s->wait_for_text(page_hint_text, passes(1))) << board.diagnostics(*s);
  // A reference to the live screen, not a copy: the waits further down read through it and see
  // what later passes draw.
  const VtermScreen& page = s->screen();
  // The log holds five people's worth of calls by now, but EVE and OLD began on 12-24 and do not
  // count. One of the log's three sessions and the two of this run make 3.
  EXPECT_TRUE(page.contains(" calls today 3 ")) << "DAWN, ANN and BOB; " << page.dump();
  const auto [bob_x, bob_y] = page.find("BOB ROSS");
  // The card has one row for each node, from node 1 down, so the caller on node 3 stands two rows
  // below the first. Node 1, which ANN has left, shows "ready" in the first row.
  EXPECT_EQ(bob_y, on_now_first_row + 2) << page.dump();
  EXPECT_EQ(page.text(on_now_from_x, bob_y, 11), "KELOWNA, BC");
  EXPECT_EQ(page.text(on_now_since_x, bob_y, 12), "10:00  0 min") << page.dump();
  EXPECT_EQ(page.text(on_now_caller_x, on_now_first_row, 5), "ready");
  // Newest first: ANN (on before the start, so not seen to begin), then the log's.
  const int first_row = last_callers_first_row, x = last_callers_column_x[0];
  // The lengths read decide where the expected texts end: 24 cells from the row's start reach as
  // far as "DAWN LOGGE", and the next cell is not looked at. The order checked is 10:00, 09:00,
  // then 09:01 and 09:00 of the day before.
  EXPECT_EQ(page.text(x, first_row, 21), "12-25 10:00 1 ANN LEE") << page.dump();
  EXPECT_EQ(page.text(x, first_row + 1, 24), "12-25 09:00 4 DAWN LOGGE");
  EXPECT_EQ(page.text(x, first_row + 2, 17), "12-24 09:01 3 OLD");
  EXPECT_EQ(page.text(x, first_row + 3, 17), "12-24 09:00 2 EVE");
  EXPECT_EQ(page.cell(on_now_card.left, on_now_card.top).bg, 7) << "the cards' light grey";
  EXPECT_EQ(page.text(page_hint_at.x, page_hint_at.y, 28), page_hint_text);

  // The page follows the passes: BOB leaves while it is shown.
  board.set(3, 'r');
  ASSERT_TRUE(s->wait_until([&] { return page.text(x, first_row, 22) == "12-25 10:00 3 BOB ROSS"; },
                            passes(2)))
      << page.dump();
  // And back, with the same caller: a new session, and the board as it was.
  board.set(3, 'b');
  ASSERT_TRUE(s->wait_for_text(" calls today 4 ", passes(2))) << page.dump();

  s->send("x");
  ASSERT_TRUE(s->wait_until([&] { return !page.contains(" Last callers "); }, passes(1)))
      << page.dump();
  s->pump(pass);
  const std::vector<std::string> after = still_rows(page);
  // Both snapshots have 25 rows, so the index fits both. Comparing row by row reports each row
  // that differs, where comparing the two vectors at once would give a single failure.
  for (std::size_t y = 0; y < before.size(); ++y) EXPECT_EQ(after[y], before[y]);
  EXPECT_TRUE(s->running()) << "a key on the page goes back, it does not quit";

  s->send("q");
  ASSERT_TRUE(s->wait_for_text("Are You Sure", passes(1)));
  s->send("y");
  EXPECT_EQ(s->wait_exit(), 0) << board.diagnostics(*s);

  const std::vector<std::string> lines = file_lines(board.dir / "callers.log");
  // Three seeded lines, then ANN, BOB's first call and BOB's second. It is an ASSERT because the
  // checks below index up to lines[5]. ANN's line is lines[3], as lines are added at the end in
  // the order the sessions finish.
  ASSERT_EQ(lines.size(), 6u) << read_file(board.dir / "callers.log");
  const auto ann = finished_session_of(lines[3]);
  ASSERT_TRUE(ann);
  EXPECT_EQ(ann->session.caller.first_name, "ANN");
  EXPECT_FALSE(ann->session.seen_start);
  EXPECT_EQ(ann->reason, EndReason::ready);
  EXPECT_EQ(finished_session_of(lines[4])->session.caller.first_name, "BOB");
  EXPECT_TRUE(finished_session_of(lines[4])->session.seen_start);
  EXPECT_EQ(finished_session_of(lines[5])->reason, EndReason::stop) << "on at the quit";
}

TEST(CallersPage, FitsATerminalOf80By24) {
  E2eBoard board;
  board.copy_art();
  board.set_all('r');
  PtyOptions o = board.options({"4"});
  // The options are taken and changed before the session starts, as board.start would begin at
  // once with the usual size. One row fewer than the 25 that still_rows reads is what this test is
  // about.
  o.rows = 24;
  PtySession s(o);
  ASSERT_TRUE(s.wait_for_text(key_hint, passes(1))) << board.diagnostics(s);
  s.send("l");
  ASSERT_TRUE(s.wait_for_text(page_hint_text, passes(1))) << board.diagnostics(s);
  EXPECT_TRUE(s.screen().contains(" calls today 0 "));
  EXPECT_TRUE(s.screen().contains("No one has called yet."));
  // The bottom left corner of the lower card must be on the screen, and nothing may have scrolled.
  // A page one row too tall would push its top rows away and still show most of its text, which
  // the checks on text alone could miss.
  const std::string bottom = s.screen().row_text(last_callers_card.bottom);
  EXPECT_NE(bottom.find("╚"), std::string::npos) << s.screen().dump();
  EXPECT_EQ(s.screen().scrolled(), 0);
}

TEST(CallersPage, CountsTheCallsOfTodayAcrossMidnight) {
  E2eBoard board;
  // Forty seconds before midnight leaves time for a call to begin on the 25th. The clock is then
  // moved by hand to five seconds past, so the test need not wait for the day to turn.
  board.fake_clock("2026-12-25 23:59:20");
  board.set_all('r');
  board.door_file(2, door("LATE", "NIGHT", "PERTH, WA", "100", "45"));
  auto s = board.start({"2"});
  ASSERT_TRUE(s->wait_for_text(key_hint, passes(1))) << board.diagnostics(*s);
  board.set(2, 'b');
  s->send("l");
  ASSERT_TRUE(s->wait_for_text(" calls today 1 ", passes(2))) << board.diagnostics(*s);
  board.fake_clock("2026-12-26 00:00:05");
  // A new day, with no call begun in it yet; the caller from before midnight
  // still on now.
  ASSERT_TRUE(s->wait_until(
      [&] { return s->screen().contains(" calls today 0 ") && s->screen().contains("LATE NIGHT"); },
      passes(2)))
      << board.diagnostics(*s);
  // LATE's session now ends on the 26th but began on the 25th, so it must not count for the new
  // day. The 1 waited for below is EARLY alone; counting by the end of a session would give 2.
  board.set(2, 'r');
  board.door_file(1, door("EARLY", "BIRD", "PERTH, WA", "100", "45"));
  board.set(1, 'b');
  ASSERT_TRUE(s->wait_for_text(" calls today 1 ", passes(2))) << board.diagnostics(*s);
  s->send("x");
  s->close_master();
  s->wait_exit();
}

// A log or status file that cannot be written ends the start with status 1
// and one line naming it, in the monitor before anything is drawn and
// headless too: a service that runs on without its page updating would look
// well while it is not.
TEST(CallerLog, AnOutputThatCannotBeWrittenStopsTheStart) {
  E2eBoard board;
  board.dir.mkdir("a-directory");
  board.dir.write("a-file", "");
  board.dir.mkdir("read-only");
  // The board's directory is opened to other users so that a run under another user can get
  // through it to the files. The directory inside it loses its write bits, which is what the two
  // unprivileged cases run into.
  ASSERT_EQ(chmod(board.dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((board.dir / "read-only").c_str(), 0555), 0);
  struct Case {
    const char* name;
    std::string option;
    std::string path;
    bool unprivileged = false;
  };
  // The paths cover the ways an output can fail: the name is a directory, its directory does not
  // exist, a parent is a plain file, or the directory has no write permission. Only the last kind
  // depends on who runs the test, so just those cases set unprivileged.
  const Case cases[] = {
      {"a log that is a directory", "--log=", board.dir / "a-directory"},
      {"a log in a missing directory", "--log=", board.dir / "no-such-dir/callers.log"},
      {"a status file that is a directory", "--status-file=", board.dir / "a-directory"},
      {"a status file in a missing directory",
       "--status-file=", board.dir / "no-such-dir/status.json"},
      {"a status file under a file", "--status-file=", board.dir / "a-file/status.json"},
      {"a status file in a directory it cannot write",
       "--status-file=", board.dir / "read-only/status.json", true},
      {"a metrics file in a missing directory",
       "--metrics-file=", board.dir / "no-such-dir/nodewatch.prom"},
      {"a metrics file in a directory it cannot write",
       "--metrics-file=", board.dir / "read-only/nodewatch.prom", true},
  };
  // Keeps the reason for leaving out a case until the loops are done. Calling GTEST_SKIP inside
  // the loop would return from the test and leave the other cases unrun.
  std::string skipped;
  for (const Case& c : cases) {
    for (const bool headless : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (headless ? ", headless" : ""));
      // Emptied for each run, so that the count of one line below is about this run and not about
      // what the run before it wrote.
      board.dir.write("stderr.txt", "");
      std::vector<std::string> args = {c.option + c.path, "4"};
      if (headless) args.insert(args.begin(), "--headless");
      PtyOptions o = board.options(args);
      if (c.unprivileged) {
        const std::string why = cannot_run_unprivileged(board.dir.path());
        if (!why.empty()) {
          skipped = why;
          continue;
        }
        // Root may write to a directory whatever its mode bits say, so under root the child
        // becomes another user before it starts the program. Any other user is refused by the 0555
        // mode already and runs as itself.
        if (geteuid() == 0) o.before_exec = become_nobody;
      }
      PtySession s(o);
      EXPECT_EQ(s.wait_exit(passes(1)), 1);
      const std::string err = read_file(board.dir / "stderr.txt");
      // Exactly one newline in all of stderr: a second message, or the same one told twice, fails
      // here. The two screen checks after it show that the start ended before the monitor or its
      // prompt was drawn.
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_NE(err.find(c.path), std::string::npos) << err;
      EXPECT_FALSE(s.screen().contains("Press")) << s.screen().dump();
      EXPECT_FALSE(s.screen().contains("Node")) << s.screen().dump();
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "the unwritable directory needs another user: " << skipped;
}

TEST(CallerLog, OptionsThatCannotBeUsedAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* error;
  };
  // The cases pair an option with what it lacks or cannot go with, and try values just outside the
  // range: 0 is below the lowest count, the 7 in 755 adds an execute bit, and 044 gives the owner
  // nothing. The whole text of stderr is compared, so a change of wording in the program must be
  // made here too.
  const Case cases[] = {
      {"--last without a log", {"--last"}, "--last needs --log=FILE: the caller log to read"},
      {"--last=0",
       {"--last=0", "--log=x"},
       "--last takes a number of sessions from 1 to 1000000, not '0'"},
      {"--last=N with more than digits",
       {"--last=5x", "--log=x"},
       "--last takes a number of sessions from 1 to 1000000, not '5x'"},
      {"--last with --json",
       {"--last", "--json", "--log=x", "2"},
       "--last and --json cannot go together"},
      {"--public without a status file",
       {"--public", "2"},
       "--public needs --status-file or --mqtt: it is what they leave out"},
      {"an empty log name", {"--log=", "2"}, "--log needs a file name"},
      {"an empty status file name", {"--status-file=", "2"}, "--status-file needs a file name"},
      {"--status-mode without a status file",
       {"--status-mode=640", "2"},
       "--status-mode needs --status-file: it is the status file's mode"},
      {"--status-mode with an execute bit",
       {"--status-mode=755", "--status-file=s.json", "2"},
       "--status-mode takes the file's read and write bits in octal, the owner reading and "
       "writing, as 644 or 640, not '755'"},
      {"--status-mode the owner cannot read",
       {"--status-mode=044", "--status-file=s.json", "2"},
       "--status-mode takes the file's read and write bits in octal, the owner reading and "
       "writing, as 644 or 640, not '044'"},
      {"--status-mode given twice",
       {"--status-mode=640", "--status-mode=600", "--status-file=s.json", "2"},
       "--status-mode is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard board;
    PtySession s(board.options(c.args));
    // Status 2 is for options that cannot be used, apart from the 1 that
    // AnOutputThatCannotBeWrittenStopsTheStart expects of a good option whose file cannot be
    // written. A service manager or script can tell the two by it.
    EXPECT_EQ(s.wait_exit(), 2);
    EXPECT_EQ(read_file(board.dir / "stderr.txt"),
              std::string("nodewatch: ") + c.error + " (nodewatch --help lists the options)\n");
    EXPECT_FALSE(s.screen().contains("Press"));
  }
}

// --last joins the parts of a call that outlived restarts, however many,
// reading past N for the part before; a line that continues nothing it can
// find stays a session of its own.
TEST(CallerLog, LastShowsACallAcrossRestartsOnce) {
  // Makes the log line of a session taken up again after a restart: continues is true and
  // seen_start false, since the program that writes it did not see the call begin. The name and
  // other fields match logoff_line's, so a part and its beginning look like the same caller.
  const auto part = [](int node, const char* first, std::int64_t since, std::int64_t until,
                       EndReason reason) {
    Session s{node, CallerRecord{first, "LOGGED", "OLDTOWN", 10, 20}, since, false};
    s.continues = true;
    return event_line(logoff_event({s, until, reason})) + "\n";
  };
  const std::int64_t t = christmas_nine;
  E2eBoard board;
  board.dir.write(
      "callers.log",
      logoff_line(1, "ANN", t, t + 600, EndReason::stop) +        // 09:00, stopped 09:10
          logoff_line(3, "CAT", t + 300, t + 900) +               // between the parts
          part(1, "ANN", t + 630, t + 1200, EndReason::stop) +    // back at 09:10, stopped 09:20
          part(1, "ANN", t + 1260, t + 3000, EndReason::ready) +  // back at 09:21, gone 09:50
          logoff_line(2, "BOB", t + 3000, t + 3600) +
          part(4, "DAN", t + 3700, t + 3800, EndReason::ready));  // continues nothing
  struct Case {
    const char* name;
    int count;
    std::vector<std::string> rows;  // after the heading
  };
  // Six lines make four rows. ANN's three parts join into one from 09:00 to 09:50, 50 minutes with
  // the gaps counted in. The joined call takes the place of its newest part, so it stands above
  // CAT, who began later but left earlier. DAN's 100 seconds show as 1 minute. With a count of 3
  // the last three lines are DAN, BOB and ANN's third part, and her 09:00 comes from reading on
  // past CAT, who is not printed.
  const Case cases[] = {
      {"all",
       10,
       {"2026-12-25 10:01     4  DAN LOGGED  OLDTOWN      10        1",
        "2026-12-25 09:50     2  BOB LOGGED  OLDTOWN      10       10",
        "2026-12-25 09:00     1  ANN LOGGED  OLDTOWN      10       50",
        "2026-12-25 09:05     3  CAT LOGGED  OLDTOWN      10       10"}},
      {"the joined call at the limit",
       3,
       {"2026-12-25 10:01     4  DAN LOGGED  OLDTOWN      10        1",
        "2026-12-25 09:50     2  BOB LOGGED  OLDTOWN      10       10",
        "2026-12-25 09:00     1  ANN LOGGED  OLDTOWN      10       50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions o = board.options(
        {"--last=" + std::to_string(c.count), "--log=" + (board.dir / "callers.log")});
    o.stdout_path = board.dir / "out.txt";
    board.dir.write("out.txt", "");
    PtySession s(o);
    EXPECT_EQ(s.wait_exit(), 0) << read_file(board.dir / "stderr.txt");
    std::vector<std::string> rows = file_lines(board.dir / "out.txt");
    // Erasing the first element of an empty vector is undefined, so an empty output must stop the
    // test here. The row taken out is the heading.
    ASSERT_FALSE(rows.empty());
    rows.erase(rows.begin());
    EXPECT_EQ(rows, c.rows) << read_file(board.dir / "out.txt");
  }
}

TEST(CallerLog, LastPrintsTheNewestFirst) {
  E2eBoard board;
  std::string log;
  for (int i = 0; i < 30; ++i)
    log += logoff_line(1 + i % 4, ("C" + std::to_string(i)).c_str(), christmas_nine + i * 600,
                       christmas_nine + i * 600 + 120);
  // A last line cut short, with no newline, as a program that died while writing would leave it.
  // It must neither be printed nor use up one of the sessions asked for: --last=100 still gives 30
  // rows.
  log += "{\"event\":\"logoff\", torn";
  board.dir.write("callers.log", log);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::size_t rows;
    std::string first;
  };
  for (const Case& c : {Case{"twenty by default", {"--last"}, 20, "C29"},
                        Case{"as many as asked", {"--last=3"}, 3, "C29"},
                        Case{"more than there are", {"--last=100"}, 30, "C29"}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back("--log=" + (board.dir / "callers.log"));
    PtyOptions o = board.options(args);
    o.stdout_path = board.dir / "out.txt";
    board.dir.write("out.txt", "");
    PtySession s(o);
    EXPECT_EQ(s.wait_exit(), 0) << read_file(board.dir / "stderr.txt");
    const std::vector<std::string> lines = file_lines(board.dir / "out.txt");
    // One more than the sessions, for the heading that begins with "Began". The newest is i = 29:
    // it began 29 times 600 seconds after 09:00, at 13:50, on node 1 + 29 % 4 = 2, as the line
    // checked below says.
    ASSERT_EQ(lines.size(), c.rows + 1);
    EXPECT_EQ(lines[0].rfind("Began", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("2026-12-25 13:50     2  C29 LOGGED  OLDTOWN"), std::string::npos)
        << lines[1];
  }
}

// --last=N reads back as far as N sessions take, however far that is: here
// some 2.4 MiB of log, two lines not sessions in every three.
TEST(CallerLog, LastReadsBackAsFarAsItsCountTakes) {
  E2eBoard board;
  std::string log;
  constexpr int sessions = 3000;
  // The second line of each three starts like a state event but is padded with 300 spaces and has
  // no closing brace, and the third is not JSON at all. Neither may count towards the 3000, so a
  // reader that took the last 3000 lines would stop at about a third of the sessions.
  for (int i = 0; i < sessions; ++i)
    log += logoff_line(1 + i % 4, ("C" + std::to_string(i)).c_str(), christmas_nine + i * 60,
                       christmas_nine + i * 60 + 30) +
           R"({"time":"2026-12-25T09:00:00Z","event":"state","node":1,"state":"ready",)" +
           std::string(300, ' ') + "\n" + "not a session\n";
  board.dir.write("callers.log", log);
  PtyOptions o =
      board.options({"--last=" + std::to_string(sessions), "--log=" + (board.dir / "callers.log")});
  o.stdout_path = board.dir / "out.txt";
  board.dir.write("out.txt", "");
  PtySession s(o);
  EXPECT_EQ(s.wait_exit(), 0) << read_file(board.dir / "stderr.txt");
  EXPECT_EQ(read_file(board.dir / "stderr.txt"), "");
  const std::vector<std::string> lines = file_lines(board.dir / "out.txt");
  // The exact count shows that no line in between was taken for a session. C2999 first and C0 last
  // show that the reading went from the end of the log right back to its first line.
  ASSERT_EQ(lines.size(), sessions + 1u);
  EXPECT_NE(lines[1].find(" C2999 LOGGED "), std::string::npos) << lines[1];
  EXPECT_NE(lines.back().find(" C0 LOGGED "), std::string::npos) << lines.back();
}

// Names from the log are UTF-8 from JSON: on the terminal no control
// character of theirs acts, and a character the PC has no glyph for is '?'.
TEST(CallerLog, TextFromTheLogIsSafeForTheTerminal) {
  E2eBoard board;
  board.dir.write(
      "callers.log",
      std::string(R"({"time":"2026-12-25T09:30:00Z","event":"logoff","node":1,"caller":)") +
          R"({"first_name":"J\u00fcrgen\u001b[2J\u0007","last_name":"\u2603","location":")" +
          R"(K\u00f6ln","security_level":1,"minutes_left":2},"since":"2026-12-25T09:00:00Z",)" +
          R"("until":"2026-12-25T09:30:00Z","seconds":1800,"seen_start":true,"reason":"ready"})" +
          "\n");
  PtyOptions o = board.options({"--last", "--log=" + (board.dir / "callers.log")});
  o.stdout_path = board.dir / "out.txt";
  board.dir.write("out.txt", "");
  PtySession s(o);
  EXPECT_EQ(s.wait_exit(), 0);
  const std::string out = read_file(board.dir / "out.txt");
  // The escape character comes out as an arrow, the bell as a bullet and the snowman as '?', while
  // the letters with umlauts stay. The "[2J" after the arrow is left as plain text, which clears
  // nothing without its escape character.
  EXPECT_NE(out.find("Jürgen←[2J• ?  Köln"), std::string::npos) << out;
  // The cast matters: where char is signed, the bytes of "ü" and the arrow are negative and would
  // fail the comparison. A tab or carriage return fails too, as the newline is the one control
  // byte let through.
  for (char c : out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

// A log the version before this one wrote (tests/fixtures/earlier-log): --last
// prints it as that version did, to the byte.
TEST(CallerLog, LastReadsALogTheEarlierVersionWrote) {
  E2eBoard board;
  const std::string fixture = std::string(FIXTURES_DIR) + "/earlier-log/";
  board.dir.write("callers.log", read_file(fixture + "callers.log"));
  PtyOptions o = board.options({"--last=50", "--log=" + (board.dir / "callers.log")});
  // Replaces the TZ entry already in the environment and adds none. The expected text holds local
  // times as printed in this zone, whose offset from UTC is not a whole number of hours, so
  // reading the log in another zone would change the rows.
  for (std::string& e : o.env)
    if (e.rfind("TZ=", 0) == 0) e = "TZ=America/St_Johns";
  o.stdout_path = board.dir / "out.txt";
  board.dir.write("out.txt", "");
  PtySession s(o);
  EXPECT_EQ(s.wait_exit(), 0) << read_file(board.dir / "stderr.txt");
  EXPECT_EQ(read_file(board.dir / "out.txt"), read_file(fixture + "last.txt"));
}

// Why a document the earlier version wrote is not all in the one of today,
// or empty: every member it has is there with the same value, and every
// array as long; members added since are let be, as are the keys' order and
// the spacing.
std::string lacks(const Json& earlier, const Json& now, const std::string& at = "") {
  // Walks both documents together and returns at the first difference, with the path to it, such
  // as "/nodes/0/caller is missing". An empty string means nothing is lacking. The path grows with
  // each level of the recursion.
  if (earlier.is_object()) {
    if (!now.is_object()) return at + " is no longer an object: " + boost::json::serialize(now);
    // Goes through the earlier document's members alone, looking each up by its key. That is what
    // lets new members and another order of keys pass, while a renamed member counts as missing.
    for (const auto& member : earlier.get_object()) {
      const std::string here = at + "/" + std::string(member.key());
      const Json* there = now.get_object().if_contains(member.key());
      if (!there) return here + " is missing";
      if (std::string why = lacks(member.value(), *there, here); !why.empty()) return why;
    }
    return {};
  }
  if (earlier.is_array()) {
    // Arrays are held to their length and order, unlike objects: elements are matched by index.
    // One entry more in a list such as recent is a difference, even if the earlier entries are all
    // still in it.
    if (!now.is_array() || now.get_array().size() != earlier.get_array().size())
      return at + " is now " + boost::json::serialize(now);
    for (std::size_t i = 0; i < earlier.get_array().size(); ++i)
      if (std::string why =
              lacks(earlier.get_array()[i], now.get_array()[i], at + "/" + std::to_string(i));
          !why.empty())
        return why;
    return {};
  }
  return earlier == now ? std::string()
                        : at + ": " + boost::json::serialize(earlier) + " is now " +
                              boost::json::serialize(now);
}

// The documents of a file: the one it holds, or one a line.
std::vector<Json> documents_of(const std::string& text) {
  // The whole text is tried first, so a document spread over several lines is not cut at its
  // newlines. A file with several documents, one a line, does not parse as one and falls through
  // to the split, which leaves out an unfinished last line as file_lines does.
  if (std::optional<Json> one = parse_json(text)) return {*one};
  std::vector<Json> lines;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(json_of(std::string_view(text).substr(at, nl - at)));
  return lines;
}

// Compares documents pairwise by position, so an extra line or two lines changed about fail, where
// an extra member within a line does not. The ASSERTs guard the indexing but leave just this
// function: the calling test goes on to its next file.
void expect_holds(const std::string& earlier_path, const std::string& now_text) {
  SCOPED_TRACE(earlier_path);
  const std::vector<Json> earlier = documents_of(read_file(earlier_path));
  const std::vector<Json> now = documents_of(now_text);
  ASSERT_FALSE(earlier.empty());
  ASSERT_EQ(now.size(), earlier.size()) << now_text;
  for (std::size_t i = 0; i < earlier.size(); ++i) EXPECT_EQ(lacks(earlier[i], now[i]), "") << i;
}

// The run the version before this one made (tests/fixtures/earlier-log/
// headless, and the script there that made it), played again under the same
// clock that stands still: --json, the status file while it runs and once
// stopped, the events, the hook's NODEWATCH_JSON and the lines added to the
// log hold all that the earlier documents held.
TEST(CallerLog, AHeadlessRunWritesWhatTheEarlierVersionWrote) {
  const std::string fixture = std::string(FIXTURES_DIR) + "/earlier-log/headless/";
  E2eBoard board;
  board.door_file(1, door("ANN", "LEE", "PERTH, WA", "100", "45"));
  // A caller with bytes above 0x7F, control bytes, a quotation mark and a backslash, so that the
  // conversion to UTF-8 and JSON's escaping are both held to what the fixture has. Changing any of
  // these fields means making the fixture's documents anew.
  board.door_file(
      2, door("J\x8eRGEN", "M\x9aLLER \"Q\\\"", "K\x94LN \x01\x7f \xe1\xb0", "255", "999"));
  board.door_file(4, door("", "", "", "0", "0"));
  board.set(1, 'b');
  board.set(2, 'b');
  board.set(3, 'r');
  board.set(4, '-');
  const std::string log = board.dir / "callers.log", status = board.dir / "status.json",
                    events = board.dir / "events.jsonl", hook = board.dir / "hook.jsonl";
  // The run starts from the log in the fixture, because the documents compared later depend on
  // what was in the log at the start. The lines this run adds come after it and are compared by
  // themselves at the end.
  board.dir.write("callers.log", read_file(fixture + "../callers.log"));
  board.freeze_clock("2026-12-26 04:30:00");
  const auto in_st_johns = [&](std::vector<std::string> args) {
    PtyOptions o = board.options(std::move(args));
    for (std::string& e : o.env)
      if (e.rfind("TZ=", 0) == 0) e = "TZ=America/St_Johns";
    return o;
  };

  PtyOptions json = in_st_johns({"--json", "4"});
  json.stdout_path = board.dir / "json.txt";
  board.dir.write("json.txt", "");
  ASSERT_EQ(PtySession(json).wait_exit(), 0) << read_file(board.dir / "stderr.txt");
  expect_holds(fixture + "json.txt", read_file(board.dir / "json.txt"));

  // The hook command appends to hook.jsonl by a relative name, so it relies on running in the
  // board's directory, where the test looks for the file. The quotes around $NODEWATCH_JSON keep
  // the shell from splitting the document at its spaces.
  PtySession s(
      in_st_johns({"--headless", "--log=" + log, "--status-file=" + status, "--events=" + events,
                   "--on-event=printf '%s\\n' \"$NODEWATCH_JSON\" >> hook.jsonl", "4"}));
  // Both the third event and a status document that parses are needed before the comparison, as
  // the two files are written separately. The status file must be read before node 1 is set ready,
  // since that change would be in it soon after.
  ASSERT_TRUE(s.wait_until(
      [&] { return file_lines(events).size() == 3 && parse_json(read_file(status)); }, passes(2)))
      << board.diagnostics(s);
  expect_holds(fixture + "status-running.json", read_file(status));
  board.set(1, 'r');
  ASSERT_TRUE(s.wait_until([&] { return file_lines(events).size() == 5; }, passes(2)))
      << board.diagnostics(s);
  s.signal(SIGTERM);
  EXPECT_NE(s.wait_exit(), -1) << board.diagnostics(s);
  // The wait goes on after the program has ended, so that lines the hook commands are still
  // appending get in. Seven is the five events seen so far and two more from the stop.
  ASSERT_TRUE(s.wait_until([&] { return file_lines(hook).size() == 7; }, 5s));
  expect_holds(fixture + "status-stopped.json", read_file(status));
  expect_holds(fixture + "events.jsonl", read_file(events));
  expect_holds(fixture + "hook.jsonl", read_file(hook));
  std::string added;
  const std::vector<std::string> lines = file_lines(log);
  // Indexes 0 to 4 are taken as the fixture's own lines and left out. A fixture log with another
  // number of lines needs another start here.
  for (std::size_t i = 5; i < lines.size(); ++i) added += lines[i] + "\n";
  expect_holds(fixture + "callers-added.log", added);
}

// Headless, SIGHUP opens the log anew at its path, as logrotate wants.
TEST(CallerLog, HeadlessReopensTheLogOnSighup) {
  E2eBoard board;
  board.set_all('r');
  board.door_file(1, door("ANN", "LEE", "PERTH, WA", "100", "45"));
  const std::string log = board.dir / "callers.log";
  auto s = board.start({"--headless", "--log=" + log, "1"});
  board.set(1, 'b');
  // Gives the program a pass in which to see node 1 in use. Set ready again at once, the node
  // might look as if it had been ready all along, and no session would be logged.
  s->pump(passes(1));
  board.set(1, 'r');
  ASSERT_TRUE(s->wait_until([&] { return file_lines(log).size() == 1; }, passes(1)))
      << board.diagnostics(*s);
  // A rename does not touch a file that is already open, so without the signal the program would
  // go on writing to callers.log.1. The test tells by the counts: the second session must be the
  // one line of a new callers.log, and the renamed file must still have one.
  ASSERT_EQ(::rename(log.c_str(), (log + ".1").c_str()), 0);
  s->signal(SIGHUP);
  board.set(1, 'b');
  s->pump(passes(1));
  board.set(1, 'r');
  ASSERT_TRUE(s->wait_until([&] { return file_lines(log).size() == 1; }, passes(2)))
      << board.diagnostics(*s);
  EXPECT_EQ(file_lines(log + ".1").size(), 1u);
  s->signal(SIGTERM);
  EXPECT_EQ(s->wait_exit(), 0);
}

// A caller on line through a restart is one call: the log's second line
// says it continues the first, and --last, the status file and the calls of
// today show the call once, from when it began.
TEST(CallerLog, ACallThatOutlivesARestartIsOneCall) {
  E2eBoard board;
  board.set_all('r');
  board.door_file(1, door("ANN", "LEE", "PERTH, WA", "100", "45"));
  const std::string log = board.dir / "callers.log", status = board.dir / "status.json";
  const std::vector<std::string> args = {"--headless", "--log=" + log, "--status-file=" + status,
                                         "4"};
  const auto status_doc = [&] { return json_of(read_file(status)); };
  // Checks that the document is an object before looking into it, as the file may not be there or
  // be empty at first. It asks for running too, since the document left by a stopped program can
  // still be in the file.
  const auto on_line = [&] {
    const Json doc = status_doc();
    return doc.is_object() && doc.at("running") == true &&
           doc.at("nodes").at(0).at("caller").is_object();
  };
  {
    // Seen from its start.
    auto s = board.start(args);
    // A first status document shows that the program has made its start with node 1 ready. Only
    // then is the node put in use, so that this run sees the call begin and logs seen_start as
    // true.
    ASSERT_TRUE(s->wait_until([&] { return status_doc().is_object(); }, passes(1)))
        << board.diagnostics(*s);
    board.set(1, 'b');
    ASSERT_TRUE(s->wait_until(on_line, passes(2))) << board.diagnostics(*s);
    s->signal(SIGTERM);
    ASSERT_EQ(s->wait_exit(), 0) << board.diagnostics(*s);
  }
  ASSERT_EQ(file_lines(log).size(), 1u);
  const Json first = json_of(file_lines(log)[0]);
  EXPECT_EQ(text_of(first.at("reason")), "stop");
  {
    // Clears the document the first run left, so that what on_line finds next was written by the
    // second run.
    board.dir.write("status.json", "");
    auto s = board.start(args);
    ASSERT_TRUE(s->wait_until(on_line, passes(2))) << board.diagnostics(*s);
    // On now, from when the call began, and not among the finished ones.
    const Json doc = status_doc();
    // The second run did not see the call begin: both the time and seen_start true must come from
    // the first run's line in the log. That line is thereby taken up as the call now on, so it may
    // not also appear in recent, and the day's count stays at 1.
    EXPECT_EQ(doc.at("nodes").at(0).at("since"), first.at("since"));
    EXPECT_EQ(doc.at("nodes").at(0).at("seen_start"), true);
    EXPECT_EQ(doc.at("recent").as_array().size(), 0u) << doc;
    EXPECT_EQ(doc.at("calls_today"), 1);
    board.set(1, 'r');
    ASSERT_TRUE(s->wait_until([&] { return file_lines(log).size() == 2; }, passes(2)))
        << board.diagnostics(*s);
    // The log line and the status document are separate writes, so having the second line does not
    // yet mean the status file has the finished call. It gets a wait of its own.
    ASSERT_TRUE(s->wait_until(
        [&] {
          const Json doc = status_doc();
          return doc.is_object() && doc.at("recent").as_array().size() == 1u;
        },
        passes(1)))
        << read_file(status);
    const Json after = status_doc();
    EXPECT_EQ(after.at("recent").at(0).at("since"), first.at("since"));
    EXPECT_EQ(text_of(after.at("recent").at(0).at("reason")), "ready");
    EXPECT_EQ(after.at("calls_today"), 1);
    s->signal(SIGTERM);
    ASSERT_EQ(s->wait_exit(), 0) << board.diagnostics(*s);
  }
  // The log: the first part as it was, the second marked.
  const Json second = json_of(file_lines(log)[1]);
  // The first line must not have been rewritten when the call was taken up again. The joining is
  // left to whoever reads the log, by the mark on the second line, whose own seen_start is false
  // although the status file showed the call as seen.
  EXPECT_EQ(json_of(file_lines(log)[0]), first);
  EXPECT_EQ(second.at("continues"), true);
  EXPECT_EQ(second.at("seen_start"), false);
  EXPECT_FALSE(first.as_object().contains("continues"));

  PtyOptions o = board.options({"--last", "--log=" + log});
  o.stdout_path = board.dir / "out.txt";
  board.dir.write("out.txt", "");
  PtySession last(o);
  EXPECT_EQ(last.wait_exit(), 0);
  const std::vector<std::string> rows = file_lines(board.dir / "out.txt");
  ASSERT_EQ(rows.size(), 2u) << read_file(board.dir / "out.txt");
  const std::string began = text_of(first.at("since"));
  // Turns the log's UTC time into the form of the row's first column: characters 0 to 9 are the
  // date and 11 to 15 the hour and minute, so "2026-12-25T09:00:30Z" becomes "2026-12-25 09:00".
  // There is one row besides the heading, and it has the start of the first part.
  EXPECT_EQ(rows[1].rfind(began.substr(0, 10) + " " + began.substr(11, 5), 0), 0u) << rows[1];
}

// Reads the status file in a tight loop while the nodes flip: every read is
// one whole document.
TEST(StatusFile, AReaderNeverSeesPartOfADocument) {
  E2eBoard board;
  for (int node = 1; node <= 4; ++node)
    board.door_file(node, door("CALLER", std::to_string(node), "PERTH, WA", "100", "45"));
  board.set_all('r');
  const std::string path = board.dir / "status.json";
  auto s = board.start({"--status-file=" + path, "4"});
  // The reader counts a file that cannot be parsed as bad, which a file not yet there would be
  // too. It is therefore started after the first document is in place.
  ASSERT_TRUE(s->wait_until([&] { return ::access(path.c_str(), F_OK) == 0; }, passes(2)))
      << board.diagnostics(*s);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, bad{0};
  std::string first_bad;
  // No ASSERT may stand between here and the join: it would return from the test, and destroying a
  // std::thread that has not been joined ends the whole process. first_bad needs no lock, since
  // this thread alone writes it and the test reads it after the join.
  std::thread reader([&] {
    while (!done) {
      const std::string text = read_file(path);
      const std::optional<Json> doc = parse_json(text);
      const JsonObject* object = doc ? doc->if_object() : nullptr;
      // Parsing alone catches a document cut short, but not one that is whole and lacks its nodes.
      // Asking for all four entries catches that as well. The tests run left to right, so at() is
      // reached only when the member is there.
      if (!object || !object->contains("running") || !object->contains("nodes") ||
          !object->at("nodes").is_array() || object->at("nodes").get_array().size() != 4) {
        if (bad++ == 0) first_bad = text;
      }
      ++reads;
    }
  });
  for (int flip = 0; flip < 6; ++flip) {
    board.set_all(flip % 2 == 0 ? 'b' : 'r');
    s->pump(pass);
  }
  s->signal(SIGTERM);
  s->wait_exit();
  // Set after the program has ended, so the loop also covers the writing of the last document, the
  // one with running false.
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0) << first_bad;
  // Guards against a pass that proves nothing: with few reads, the loop could have missed the
  // moments in which the file was replaced.
  EXPECT_GT(reads, 100);
  const Json last = json_of(read_file(path));
  EXPECT_EQ(last.at("running"), false);
  EXPECT_EQ(last.at("nodes").as_array().size(), 4u);
}

struct PublicCase {
  const char* name;
  bool is_public;
};

TEST(StatusFile, PublicLeavesOutLevelsAndMinutes) {
  for (const PublicCase& c : {PublicCase{"for the sysop", false}, PublicCase{"--public", true}}) {
    SCOPED_TRACE(c.name);
    E2eBoard board;
    board.set_all('r');
    board.door_file(1, door("ANN", "LEE", "PERTH, WA", "100", "45"));
    board.door_file(2, door("BOB", "ROSS", "KELOWNA", "20", "30"));
    board.set(2, 'b');
    const std::string path = board.dir / "status.json";
    // BOB is on line before the start and ANN calls and leaves during it, so the same document has
    // a caller under nodes and another under recent. The names left out by --public are searched
    // for in the whole text, which covers both places.
    std::vector<std::string> args = {"--status-file=" + path, "2"};
    if (c.is_public) args.insert(args.begin(), "--public");
    auto s = board.start(args);
    ASSERT_TRUE(
        s->wait_until([&] { return read_file(path).find("BOB") != std::string::npos; }, passes(2)))
        << board.diagnostics(*s);
    board.set(1, 'b');
    ASSERT_TRUE(
        s->wait_until([&] { return read_file(path).find("ANN") != std::string::npos; }, passes(2)))
        << read_file(path);
    board.set(1, 'r');  // ANN's session now finished: in recent
    ASSERT_TRUE(s->wait_until(
        [&] { return read_file(path).find("\"recent\":[{") != std::string::npos; }, passes(3)))
        << read_file(path);
    const std::string text = read_file(path);
    // Compares two truths, so the one line serves both cases: with --public the name must be
    // absent, and without it present. The second half matters, as a field the program had stopped
    // writing altogether would otherwise look well hidden.
    EXPECT_EQ(text.find("security_level") == std::string::npos, c.is_public) << text;
    EXPECT_EQ(text.find("minutes_left") == std::string::npos, c.is_public) << text;
    const Json doc = json_of(text);
    EXPECT_EQ(text_of(doc.at("nodes").at(1).at("caller").at("first_name")), "BOB");
    EXPECT_EQ(text_of(doc.at("nodes").at(1).at("caller").at("location")), "KELOWNA");
    EXPECT_EQ(text_of(doc.at("recent").at(0).at("caller").at("first_name")), "ANN");
    EXPECT_EQ(doc.at("calls_today"), 2);
    s->close_master();
    s->wait_exit();
  }
}

// Gives 0 when the file is not there, which the tests use as "not written yet". A new document is
// renamed over the old one, so the number changes with a rewrite even if the text is the same, and
// that is how SteadyPassesWriteNothingBetweenHeartbeats tells a rewrite.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// --status-mode=640: the file for the web server's group only, whatever the
// umask.
TEST(StatusFile, HasTheModeAskedFor) {
  E2eBoard board;
  board.set_all('r');
  const std::string path = board.dir / "status.json";
  auto s = board.start({"--status-file=" + path, "--status-mode=640", "2"});
  ASSERT_TRUE(s->wait_until([&] { return inode_of(path) != 0; }, passes(2)))
      << board.diagnostics(*s);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID and
  // sticky, so an unwanted bit of those fails as well.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  s->close_master();
  s->wait_exit();
}

TEST(StatusFile, SteadyPassesWriteNothingBetweenHeartbeats) {
  E2eBoard board;
  board.fake_clock("2026-12-25 10:00:02");
  board.set_all('r');
  const std::string path = board.dir / "status.json";
  auto s = board.start({"--status-file=" + path, "4"});
  ASSERT_TRUE(s->wait_until([&] { return inode_of(path) != 0; }, passes(2)))
      << board.diagnostics(*s);
  const ino_t first = inode_of(path);
  const std::string first_text = read_file(path);
  s->pump(passes(3));
  EXPECT_EQ(inode_of(path), first) << "a steady pass rewrote it";
  EXPECT_EQ(read_file(path), first_text);

  // Moves the clock from 10:00:02 to 10:01:10, 68 seconds on, while the board stays the same. A
  // new inode now can come from the passing of time alone, and the document's own time must be in
  // the new minute.
  board.fake_clock("2026-12-25 10:01:10");
  ASSERT_TRUE(s->wait_until([&] { return inode_of(path) != first; }, passes(2)))
      << "no heartbeat after a minute";
  const Json doc = json_of(read_file(path));
  EXPECT_EQ(text_of(doc.at("generated")).substr(0, 16), "2026-12-25T10:01");
  s->close_master();
  s->wait_exit();
}

// The web page over a status file that a headless nodewatch wrote: callers,
// states and the last callers in the page's colours, and a caller whose name
// is markup shown as that text, running nothing.
TEST(WebPage, ShowsAStatusFileTheProgramWrote) {
  if (const std::string why = web_page_unavailable(); !why.empty()) GTEST_SKIP() << why;
  const auto vga = [](int colour) {
    const Rgb c = vga_palette[static_cast<std::size_t>(colour)];
    return css_rgb(c.r, c.g, c.b);
  };
  // If the page put this name in as markup, the image would fail to load and its handler would
  // give the body an id. The check for "<body id" looks for that trace, and the check for "<img"
  // finds the element even if the handler did not run.
  const std::string hostile = "<img src=x onerror=body.id=1>";
  E2eBoard board;
  TempDir site;
  // The page and the status file go into one directory, apart from the board's, and the server
  // below offers just that directory.
  site.write("whosonline.html",
             read_file(std::string(SOURCE_DIR) + "/contrib/web/whosonline.html"));
  const std::string status = site / "status.json";
  board.set_all('r');
  board.door_file(1, door("Erin", "Walsh", "Boston, MA", "100", "45"));
  board.door_file(2, door("Ann", "Lee", "Perth, WA", "20", "30"));
  board.door_file(3, door(hostile, "", "<b>x</b>", "10", "5"));
  board.set(1, 'b');
  board.set(3, 'b');
  board.set(4, '-');
  auto s = board.start({"--headless", "--status-file=" + status, "4"});
  ASSERT_TRUE(
      s->wait_until([&] { return read_file(status).find("Erin") != std::string::npos; }, passes(2)))
      << board.diagnostics(*s);
  // Ann calls after Erin is in the file and is then sent off, so she is shown as a last caller
  // rather than under a node. The wait between the two makes sure a pass has seen her. With Erin
  // and the caller whose name is markup she makes the 3 calls of today.
  board.set(2, 'b');
  ASSERT_TRUE(s->wait_until([&] { return read_file(status).find("\"Ann\"") != std::string::npos; },
                            passes(2)));
  board.set(2, 'r');
  ASSERT_TRUE(s->wait_until(
      [&] { return read_file(status).find("\"recent\":[{") != std::string::npos; }, passes(2)))
      << read_file(status);

  const StaticServer server(site.path());
  ASSERT_EQ(server.problem(), "");
  const RenderedPage page = render_page(server.url("whosonline.html"));
  ASSERT_EQ(page.problem, "");
  const std::vector<TextRun> runs = text_runs(page.dom);
  struct Shown {
    std::string text;
    int fg, bg;
  };
  const Shown shown[] = {
      {"Erin Walsh", 15, 1}, {"Boston, MA", 15, 1}, {" IN USE ", 0, 7},
      {" READY! ", 0, 7},    {"OFF-HOOK", 0, 7},    {hostile, 15, 1},
      {"<b>x</b>", 15, 1},   {"Ann Lee", 15, 1},    {" calls today 3 ", 15, 1},
  };
  for (const Shown& w : shown) {
    SCOPED_TRACE(w.text);
    // Each text is looked up with the colours it was drawn in, given as places in the VGA palette
    // that vga turns into the form CSS reports. The name with the tags must be found as text,
    // which shows that it was displayed and not dropped.
    const std::optional<TextRun> run = run_containing(runs, w.text);
    ASSERT_TRUE(run) << "not shown; the page:\n" << page.dom;
    EXPECT_EQ(run->color, vga(w.fg));
    EXPECT_EQ(run->background, vga(w.bg));
  }
  EXPECT_FALSE(run_containing(runs, "stopped")) << "a running monitor wrote it";
  EXPECT_EQ(page.dom.find("<body id"), std::string::npos) << "the name's handler ran";
  EXPECT_EQ(page.dom.find("<img"), std::string::npos) << page.dom;
  s->signal(SIGTERM);
  EXPECT_EQ(s->wait_exit(), 0);
  EXPECT_NE(read_file(status).find("\"running\":false"), std::string::npos);
}

}  // namespace

namespace {

// Two programs on one log would log every call twice (the service, and a
// monitor on a screen): the second is refused at start, told the first
// one's pid, while --last still reads the log.
TEST(CallerLog, ASecondWriterIsRefusedAndNamesTheFirst) {
  E2eBoard board;
  board.set_all('r');
  const std::string log = board.dir / "callers.log";
  write_file(log, logoff_line(1, "ANN", christmas_nine, christmas_nine + 60));
  auto first = board.start({"--headless", "--log=" + log, "1"});
  // Gives the first program time to open the log before the second one tries. Without it either of
  // the two could come first, and the refusal might go to the wrong one.
  first->pump(pass);
  ASSERT_TRUE(first->running()) << board.diagnostics(*first);
  PtyOptions second = board.options({"--log=" + log, "1"});
  // The second program's messages go to a file of their own, so that what is searched for the pid
  // cannot be something the first one wrote.
  second.stderr_path = board.dir / "second.txt";
  PtySession monitor(second);
  EXPECT_EQ(monitor.wait_exit(5s), 1);
  EXPECT_EQ(monitor.output(), "") << "drawn";
  EXPECT_NE(read_file(board.dir / "second.txt")
                .find(log + " is being written by another program (pid " +
                      std::to_string(first->pid()) + ")"),
            std::string::npos)
      << read_file(board.dir / "second.txt");
  PtyOptions last = board.options({"--log=" + log, "--last"});
  last.stderr_path = board.dir / "last.txt";
  PtySession reader(last);
  EXPECT_EQ(reader.wait_exit(5s), 0);
  EXPECT_NE(reader.output().find("ANN"), std::string::npos) << reader.output();
  first->signal(SIGTERM);
  EXPECT_EQ(first->wait_exit(), 0);
}

// A board of twelve nodes as a headless nodewatch writes it, on the page:
// the list, how many are in use, and, once it stops, the notice at the top
// and the nodes greyed out.
TEST(WebPage, ShowsTwelveNodesTheProgramWrote) {
  if (const std::string why = web_page_unavailable(); !why.empty()) GTEST_SKIP() << why;
  const auto vga = [](int colour) {
    const Rgb c = vga_palette[static_cast<std::size_t>(colour)];
    return css_rgb(c.r, c.g, c.b);
  };
  E2eBoard board(12);
  TempDir site;
  site.write("whosonline.html",
             read_file(std::string(SOURCE_DIR) + "/contrib/web/whosonline.html"));
  const std::string status = site / "status.json";
  board.set_all('r');
  board.set(7, '-');
  board.door_file(3, door("Erin", "Walsh", "Boston, MA", "100", "45"));
  board.door_file(12, door("Ann", "Lee", "Perth, WA", "20", "30"));
  board.set(3, 'b');
  board.set(12, 'b');
  auto s = board.start({"--headless", "--status-file=" + status, "12"});
  ASSERT_TRUE(s->wait_until(
      [&] {
        const std::string text = read_file(status);
        return text.find("\"Erin\"") != std::string::npos &&
               text.find("\"Ann\"") != std::string::npos;
      },
      passes(2)))
      << board.diagnostics(*s);
  struct Shown {
    std::string text;
    int fg, bg;
    bool blink = false;
  };
  struct Case {
    const char* name;
    std::vector<Shown> shown;
  };
  // The order matters: the second case stops the program that wrote the file for the first. Erin
  // on node 3 and Ann on node 12 make "2 of 12". After the stop the same names and labels turn to
  // colour 8 on 0, and OFF-HOOK no longer blinks.
  const Case cases[] = {
      {"running",
       {{"who's on the board: 2 of 12 nodes in use", 3, 0},
        {" Nodes ", 15, 1},
        {"Erin Walsh", 15, 1},
        {"Ann Lee", 15, 1},
        {"Perth, WA", 15, 1},
        {"  12  IN USE ", 0, 7},
        {"OFF-HOOK", 0, 7, true},
        {"updated ", 7, 0}}},
      {"stopped",
       {{"The monitor is stopped", 15, 4},
        {"Ann Lee", 8, 0},
        {"  12  IN USE ", 8, 0},
        {"OFF-HOOK", 8, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "stopped") {
      s->signal(SIGTERM);
      ASSERT_EQ(s->wait_exit(), 0);
    }
    // The server is started and the page rendered anew for each case, so the second rendering
    // reads the document written at the stop. Nothing here depends on a page that is already open
    // fetching it again.
    const StaticServer server(site.path());
    ASSERT_EQ(server.problem(), "");
    const RenderedPage page = render_page(server.url("whosonline.html"));
    ASSERT_EQ(page.problem, "");
    const std::vector<TextRun> runs = text_runs(page.dom);
    for (const Shown& w : c.shown) {
      SCOPED_TRACE(w.text);
      const std::optional<TextRun> run = run_containing(runs, w.text);
      ASSERT_TRUE(run) << "not shown; the page:\n" << page.dom;
      EXPECT_EQ(run->color, vga(w.fg));
      EXPECT_EQ(run->background, vga(w.bg));
      // Checked for all the texts, with false unless a case says otherwise, so it also catches a
      // label that blinks when it should be still.
      EXPECT_EQ(run->blink, w.blink);
    }
  }
}

}  // namespace

namespace {

// What the disk is promised, seen in the system calls under strace (all
// threads, each descriptor named by its path): each line written to the
// caller log is synced (fdatasync) before the next one, and before the
// program ends; each status document is synced (fsync) before it is
// renamed over the status file.
TEST(Outputs, EachLineAndDocumentIsSyncedBeforeItCounts) {
  if (::access(strace_binary, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  E2eBoard b;
  b.set(1, 'r');
  const std::string log = b.dir / "callers.log", status = b.dir / "status.json",
                    trace = b.dir / "strace.log";
  // With -y strace writes a descriptor with its path, as in fdatasync(5</dir/callers.log>), which
  // is what lets the calls be told apart below. With -f it follows the other threads as well. Only
  // the four calls that matter here are traced.
  PtySession s(
      b.traced_options({"-f", "-qq", "-y", "-e", "trace=write,fsync,fdatasync,rename", "-o", trace,
                        NODEWATCH_BINARY, "--log=" + log, "--status-file=" + status, "1"}));
  ASSERT_TRUE(wait_for_label(s, 1, " READY! ", passes(3))) << b.diagnostics(s);
  // Two callers come and go, which makes two log lines. At least two are needed, since the first
  // half of the rule is about the next line being written after the last one was synced.
  for (const char* first : {"ANN", "BOB"}) {
    b.door_file(1, door(first, "CALLER", "PERTH, WA", "100", "45"));
    b.set(1, 'b');
    ASSERT_TRUE(wait_for_label(s, 1, " IN USE ", passes(2))) << b.diagnostics(s);
    b.set(1, 'r');
    ASSERT_TRUE(wait_for_label(s, 1, " READY! ", passes(2))) << b.diagnostics(s);
  }
  s.send("q");
  ASSERT_TRUE(s.wait_for_text("Are You Sure? Y/N", passes(1)));
  s.send("y");
  ASSERT_EQ(s.wait_exit(passes(3)), 0) << b.diagnostics(s);
  const std::vector<std::string> calls = file_lines(trace);
  // strace can be installed and still not be allowed to trace, as in some containers. An empty
  // trace is then no proof of anything, so the test is skipped.
  if (calls.empty()) GTEST_SKIP() << "strace cannot trace here";

  // The path with its angle brackets matches the log's descriptor and not a longer name that
  // begins the same way. The temporary files lie in the status file's own directory and are known
  // by the start of their name, as what follows it can differ.
  const std::string log_fd = "<" + log + ">", temp = b.dir / ".status.json.";
  int log_writes = 0, log_syncs = 0, renames = 0;
  bool log_unsynced = false;
  std::set<std::string> synced_temps;  // the temporary files fsync'd so far
  for (const std::string& call : calls) {
    SCOPED_TRACE(call);
    const bool on_log = call.find(log_fd) != std::string::npos;
    if (on_log && call.find(" write(") != std::string::npos) {
      // A write sets log_unsynced and an fdatasync clears it, so a second write that finds it
      // still set means a line went out before the one in front of it was on the disk.
      EXPECT_FALSE(log_unsynced) << "a line written before the last one was synced";
      log_unsynced = true;
      ++log_writes;
    } else if (on_log && call.find(" fdatasync(") != std::string::npos) {
      log_unsynced = false;
      ++log_syncs;
    } else if (const std::size_t at = call.find("<" + temp);
               at != std::string::npos && call.find(" fsync(") != std::string::npos) {
      // Cuts out what stands between the angle brackets: from fsync(7</dir/.status.json.x>) it
      // keeps /dir/.status.json.x. That is the same text rename has in its quotes, so the two can
      // be compared.
      synced_temps.insert(call.substr(at + 1, call.find('>', at) - at - 1));
    } else if (const std::size_t from = call.find(" rename(\"" + temp); from != std::string::npos) {
      // The nine characters of the space, "rename(" and the opening quote are stepped over, and
      // the name runs to the next quote. The trace is read in order, so a file synced after its
      // rename is not yet in the set and fails.
      const std::size_t begin = from + 9;
      EXPECT_TRUE(synced_temps.count(call.substr(begin, call.find('"', begin) - begin)))
          << "renamed over the status file unsynced";
      EXPECT_NE(call.find("\"" + status + "\""), std::string::npos);
      ++renames;
    }
  }
  EXPECT_EQ(log_writes, 2) << read_file(log);
  EXPECT_EQ(log_syncs, 2);
  // The write and sync counts alone would not show the order at the end. This says that the last
  // line, too, was synced before the program was gone.
  EXPECT_FALSE(log_unsynced);
  EXPECT_GE(renames, 3) << "the first pass, each change and the stop";
}

}  // namespace

namespace {

// A log written while the clock ran a year fast: its session counts for no
// day, and the start says so; the calls of today are still today's.
TEST(CallerLog, ASessionDatedAfterNowIsToldAndCountsForNoDay) {
  E2eBoard board;
  board.fake_clock("2026-12-25 10:00:10");
  board.set_all('r');
  // 3610 seconds after 09:00:00 is 10:00:10, the time the clock is set to above. TODAY thus began
  // a minute before now and FAST a whole year after it. Moving one of the two times means moving
  // the other.
  const std::int64_t now = christmas_nine + 3610, year = 365 * 24 * 3600;
  const std::string log = board.dir / "callers.log", status = board.dir / "status.json";
  board.dir.write("callers.log", logoff_line(1, "TODAY", now - 60, now - 30) +
                                     logoff_line(2, "FAST", now + year, now + year + 600));
  auto s = board.start({"--headless", "--log=" + log, "--status-file=" + status, "2"});
  ASSERT_TRUE(s->wait_until([&] { return inode_of(status) != 0; }, passes(2)))
      << board.diagnostics(*s);
  s->signal(SIGTERM);
  EXPECT_EQ(s->wait_exit(), 0);
  // Read once the program has ended, so the document is the one from the stop. A count of 2 would
  // mean that the session dated next year was taken for one of today's.
  const Json doc = json_of(read_file(status));
  EXPECT_EQ(doc.at("calls_today"), 1) << read_file(status);
  EXPECT_NE(read_file(board.dir / "stderr.txt")
                .find(log + ": 1 session began after now (was the clock fast?)"),
            std::string::npos)
      << read_file(board.dir / "stderr.txt");
}

}  // namespace
