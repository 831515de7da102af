// --remote, the fleet on one screen: two headless nodewatches publishing two
// boards to one real mosquitto (started by the test on a free port of
// 127.0.0.1), and a remote view on a pseudo-terminal, read through libvterm.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/board.h"
#include "tests/support/child_process.h"
#include "tests/support/json_value.h"
#include "tests/support/mosquitto_broker.h"

namespace {

const BrokerUser board_user{"board", "s3cret", {"topic readwrite nodewatch/#"}};
const BrokerUser home_user{"home", "h0me", {"topic read nodewatch/#"}};

// Why the broker cannot be had here, or empty.
std::string no_mosquitto() {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
    if (access((std::string(dir) + "mosquitto").c_str(), X_OK) == 0) return "";
  return "mosquitto is not installed (scripts/ensure-deps test installs it)";
}

// The auth file of user, owner-only, in dir.
std::string auth_file(const TempDir& dir, const BrokerUser& user) {
  dir.write("auth-" + user.name, user.name + ":" + user.password + "\n");
  chmod((dir / ("auth-" + user.name)).c_str(), 0600);
  return dir / ("auth-" + user.name);
}

// A board of two nodes, both ready, published by a headless nodewatch as
// name.
struct PublishedBoard {
  E2eBoard files;
  std::unique_ptr<ChildProcess> process;

  PublishedBoard(const MosquittoBroker& broker, const std::string& name) {
    files.set(1, 'r');
    files.set(2, 'r');
    process = std::make_unique<ChildProcess>(ChildOptions{
        {NODEWATCH_BINARY, "--headless", "--mqtt=" + broker.url(), "--board-name=" + name,
         "--mqtt-auth-file=" + auth_file(files.dir, board_user), "2"},
        test_environment(),
        files.path(),
        "/dev/null",
        files.dir / "stderr.txt"});
  }
};

// The screen's row that starts, after the card's edge, with text.
bool row_shows(const PtySession& s, const std::string& text) {
  for (int y = 1; y <= s.screen().rows(); ++y)
    if (s.screen().row_text(y).find("\xe2\x95\x91 " + text) != std::string::npos) return true;
  return false;
}

// The text, or the value, at a JSON pointer of value; empty or null where
// there is none.
std::string text_at(const Json& value, std::string_view pointer) {
  boost::system::error_code error;
  const Json* found = value.find_pointer(pointer, error);
  return found ? text_of(*found) : std::string();
}
Json value_at(const Json& value, std::string_view pointer) {
  boost::system::error_code error;
  const Json* found = value.find_pointer(pointer, error);
  return found ? *found : Json();
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = read_file(path);
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(text.substr(start, lf - start));
  return lines;
}

TEST(Remote, ShowsTheFleetOnTheListAndABoardThatVanishesAsOffline) {
  if (const std::string why = no_mosquitto(); !why.empty()) GTEST_SKIP() << why;
  MosquittoBroker broker({board_user, home_user});
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  PublishedBoard a(broker, "alpha");
  PublishedBoard b(broker, "beta");

  E2eBoard home;  // where the view runs: no board of its own
  const std::string events = home.dir / "events.jsonl", log = home.dir / "callers.log",
                    status = home.dir / "status.json";
  PtyOptions o = home.options({"--remote=" + broker.url(),
                               "--mqtt-auth-file=" + auth_file(home.dir, home_user),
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
        return row_shows(s, "   1  IN USE   JOHN SMITH             PERTH, WA           100   45");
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

// A broker that is not there: the view runs, says so on its card, and shows
// the fleet once the broker comes.
TEST(Remote, WaitsForABrokerThatIsDownAndSaysSo) {
  if (const std::string why = no_mosquitto(); !why.empty()) GTEST_SKIP() << why;
  MosquittoBroker broker({board_user, home_user});
  E2eBoard home;
  PtySession s(home.options(
      {"--remote=" + broker.url(), "--mqtt-auth-file=" + auth_file(home.dir, home_user)}));
  ASSERT_TRUE(
      s.wait_until([&] { return s.screen().contains("cannot reach the broker"); }, passes(2)))
      << home.diagnostics(s);
  EXPECT_TRUE(s.screen().contains("No board has been heard of on the broker yet."));
  ASSERT_TRUE(broker.start());
  PublishedBoard a(broker, "alpha");
  // The link tries again after 1 s, then 2 s, 4 s...
  ASSERT_TRUE(s.wait_until([&] { return row_shows(s, " alpha  online since"); }, passes(6)))
      << home.diagnostics(s);
  EXPECT_FALSE(s.screen().contains("cannot reach the broker")) << home.diagnostics(s);
  s.send("qy");
  EXPECT_EQ(s.wait_exit(), 0) << home.diagnostics(s);
}

}  // namespace
