// --remote, the fleet on one screen: two headless nodewatches publishing two
// boards to one real mosquitto (started by the test on a free port of
// 127.0.0.1), and a remote view on a pseudo-terminal, read through libvterm.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/board.h"
#include "tests/support/child_process.h"
#include "tests/support/json_value.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/temp_dir.h"
#include "tests/support/web_page.h"

namespace {

const BrokerUser board_user{"board", "s3cret", {"topic readwrite nodewatch/#"}};
const BrokerUser home_user{"home", "h0me", {"topic read nodewatch/#"}};

// A board of two nodes published as name.
struct Published : PublishedBoard<E2eBoard> {
  Published(const MosquittoBroker& broker, const std::string& name)
      : PublishedBoard(NODEWATCH_BINARY, broker, name, board_user, 2) {}
};

// The screen's row that starts, after the card's edge, with text.
bool row_shows(const PtySession& s, const std::string& text) {
  for (int y = 1; y <= s.screen().rows(); ++y)
    if (s.screen().row_text(y).find("\xe2\x95\x91 " + text) != std::string::npos) return true;
  return false;
}

TEST(Remote, ShowsTheFleetOnTheListAndABoardThatVanishesAsOffline) {
  if (const std::string why = broker_programs_missing(); !why.empty()) GTEST_SKIP() << why;
  MosquittoBroker broker({board_user, home_user});
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  Published a(broker, "alpha");
  Published b(broker, "beta");

  E2eBoard home;  // where the view runs: no board of its own
  const std::string events = home.dir / "events.jsonl", log = home.dir / "callers.log",
                    status = home.dir / "status.json";
  PtyOptions o = home.options({"--remote=" + broker.url(),
                               "--mqtt-auth-file=" + write_auth_file(home.dir.path(), home_user),
                               "--events=" + events, "--log=" + log, "--status-file=" + status});
  o.rows = 30;
  PtySession s(o);
  // Both boards, each under its heading, their nodes ready.
  ASSERT_TRUE(s.wait_until(
      [&] {
        return row_shows(s, " alpha  online since") && row_shows(s, " beta  online since") &&
               s.screen().contains(" 0 of 4 in use ");
      },
      passes(3)))
      << home.diagnostics(s);
  EXPECT_TRUE(row_shows(s, "   1  READY!")) << home.diagnostics(s);

  // A logon on alpha: on the screen, in the view's events with its board.
  a.files.door_file(1, door("JOHN", "SMITH", "PERTH, WA", "100", "45"));
  a.files.set(1, 'b');
  ASSERT_TRUE(s.wait_until(
      [&] {
        return row_shows(s, "   1  IN USE   JOHN SMITH             PERTH, WA          100    45");
      },
      passes(3)))
      << home.diagnostics(s);
  ASSERT_TRUE(s.wait_until([&] { return lines_of(events).size() >= 2; }, passes(1)));
  Json logon = json_of(lines_of(events)[1]);
  EXPECT_EQ(text_at(logon, "/event"), "logon");
  EXPECT_EQ(text_at(logon, "/board"), "alpha");
  EXPECT_EQ(number_at(logon, "/node"), 1);
  EXPECT_EQ(text_at(logon, "/caller/first_name"), "JOHN");

  // beta killed outright: its last will shows it offline, no node as if on.
  b.files.door_file(2, door("ANN", "LEE", "KOLN", "20", "30"));
  b.files.set(2, 'b');
  ASSERT_TRUE(s.wait_until([&] { return s.screen().contains("ANN LEE"); }, passes(3)))
      << home.diagnostics(s);
  kill(b.process->pid(), SIGKILL);
  ASSERT_TRUE(s.wait_until([&] { return row_shows(s, " beta  OFFLINE since"); }, passes(3)))
      << home.diagnostics(s);
  EXPECT_FALSE(s.screen().contains("ANN LEE")) << home.diagnostics(s);
  EXPECT_TRUE(row_shows(s, "   2  offline")) << home.diagnostics(s);
  EXPECT_TRUE(s.screen().contains(" 1 of 4 in use ")) << home.diagnostics(s);
  // Her call ends there (nobody watches beta now), in the one caller log.
  ASSERT_TRUE(s.wait_until([&] { return !lines_of(log).empty(); }, passes(1)));
  Json ended = json_of(lines_of(log).back());
  EXPECT_EQ(text_at(ended, "/board"), "beta");
  EXPECT_EQ(text_at(ended, "/reason"), "stop");
  Json now;
  ASSERT_TRUE(s.wait_until(
      [&] {
        now = json_of(read_file(status));
        return value_at(now, "/boards/1/online") == Json(false);
      },
      passes(2)))
      << read_file(status);
  EXPECT_EQ(text_at(now, "/boards/0/board"), "alpha");
  EXPECT_EQ(value_at(now, "/boards/0/online"), Json(true));
  EXPECT_EQ(text_at(now, "/nodes/0/board"), "alpha");
  EXPECT_EQ(text_at(now, "/nodes/0/caller/first_name"), "JOHN");
  EXPECT_EQ(text_at(now, "/nodes/3/board"), "beta");
  EXPECT_EQ(text_at(now, "/nodes/3/state"), "offline");
  EXPECT_TRUE(value_at(now, "/nodes/3/caller").is_null());
  // The who's-online page over that file: each board under its heading,
  // beta's nodes offline and without Ann. (Where Chromium is missing the
  // page's own tests say so.)
  if (web_page_unavailable().empty()) {
    TempDir site;
    site.write("whosonline.html",
               read_file(std::string(SOURCE_DIR) + "/contrib/web/whosonline.html"));
    site.write("status.json", read_file(status));
    const StaticServer server(site.path());
    ASSERT_EQ(server.problem(), "");
    const RenderedPage page = render_page(server.url("whosonline.html"));
    ASSERT_EQ(page.problem, "");
    const std::vector<TextRun> runs = text_runs(page.dom);
    EXPECT_TRUE(run_containing(runs, " alpha ")) << page.dom;
    EXPECT_TRUE(run_containing(runs, "OFFLINE since")) << page.dom;
    EXPECT_TRUE(run_containing(runs, " offline")) << page.dom;
    EXPECT_TRUE(run_containing(runs, "JOHN SMITH")) << page.dom;
    // Ann once: among the last callers, her call ended, not on beta's node.
    EXPECT_EQ(
        std::count_if(runs.begin(), runs.end(),
                      [](const TextRun& r) { return r.text.find("ANN LEE") != std::string::npos; }),
        1)
        << page.dom;
    EXPECT_TRUE(run_containing(runs, "who's on 2 boards: 1 of 4 nodes in use")) << page.dom;
  }

  s.send("q");
  ASSERT_TRUE(s.wait_for_text("Are You Sure? Y/N", passes(1))) << home.diagnostics(s);
  s.send("y");
  EXPECT_EQ(s.wait_exit(), 0) << home.diagnostics(s);
  // John's call is logged as the view stopped watching it.
  Json last = json_of(lines_of(log).back());
  EXPECT_EQ(text_at(last, "/board"), "alpha");
  EXPECT_EQ(text_at(last, "/caller/first_name"), "JOHN");
  EXPECT_EQ(read_file(home.dir / "stderr.txt"), "");
}

// Whether done() holds within timeout, looked at every 20 ms.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (!done() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

// --headless with --remote keeps the fleet's caller log and status file with
// no screen; SIGTERM ends the sessions still open and writes the status
// file's stop.
TEST(Remote, HeadlessKeepsTheFleetsLogAndStatusFile) {
  if (const std::string why = broker_programs_missing(); !why.empty()) GTEST_SKIP() << why;
  MosquittoBroker broker({board_user, home_user});
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  Published a(broker, "alpha");
  a.files.door_file(2, door("JOHN", "SMITH", "PERTH, WA", "100", "45"));
  a.files.set(2, 'b');
  TempDir home;
  const std::string log = home / "callers.log", status = home / "status.json";
  ChildProcess view(ChildOptions{{NODEWATCH_BINARY, "--headless", "--remote=" + broker.url(),
                                  "--mqtt-auth-file=" + write_auth_file(home.path(), home_user),
                                  "--log=" + log, "--status-file=" + status},
                                 test_environment(),
                                 home.path(),
                                 "/dev/null",
                                 home / "stderr.txt"});
  ASSERT_TRUE(eventually(
      [&] { return text_at(json_of(read_file(status)), "/nodes/1/caller/first_name") == "JOHN"; },
      passes(3)))
      << read_file(status) << read_file(home / "stderr.txt");
  view.signal(SIGTERM);
  EXPECT_EQ(view.wait_exit(std::chrono::seconds(10)), 0) << read_file(home / "stderr.txt");
  const Json stopped = json_of(read_file(status));
  EXPECT_EQ(value_at(stopped, "/running"), Json(false)) << read_file(status);
  EXPECT_EQ(number_at(stopped, "/outputs/log/failed"), 0) << read_file(status);
  ASSERT_EQ(lines_of(log).size(), 1u);
  const Json ended = json_of(lines_of(log)[0]);
  EXPECT_EQ(text_at(ended, "/board"), "alpha");
  EXPECT_EQ(text_at(ended, "/reason"), "stop");
  EXPECT_EQ(read_file(home / "stderr.txt"), "");
}

// A broker that is not there: the view runs, says so on its card, and shows
// the fleet once the broker comes.
TEST(Remote, WaitsForABrokerThatIsDownAndSaysSo) {
  if (const std::string why = broker_programs_missing(); !why.empty()) GTEST_SKIP() << why;
  MosquittoBroker broker({board_user, home_user});
  E2eBoard home;
  PtySession s(home.options({"--remote=" + broker.url(),
                             "--mqtt-auth-file=" + write_auth_file(home.dir.path(), home_user)}));
  ASSERT_TRUE(
      s.wait_until([&] { return s.screen().contains("cannot reach the broker"); }, passes(2)))
      << home.diagnostics(s);
  EXPECT_TRUE(s.screen().contains("No board has been heard of on the broker yet."));
  ASSERT_TRUE(broker.start());
  Published a(broker, "alpha");
  // The link tries again after 1 s, then 2 s, 4 s...
  ASSERT_TRUE(s.wait_until([&] { return row_shows(s, " alpha  online since"); }, passes(6)))
      << home.diagnostics(s);
  EXPECT_FALSE(s.screen().contains("cannot reach the broker")) << home.diagnostics(s);
  s.send("qy");
  EXPECT_EQ(s.wait_exit(), 0) << home.diagnostics(s);
}

}  // namespace
