// --metrics-file and the systemd watchdog, on the real binary run headless as
// a service runs it: the metrics checked by Prometheus' own promtool and read
// back after scripted changes, and the notifications read from a
// NOTIFY_SOCKET of the test's own, as systemd would get them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/board.h"
#include "tests/support/json_value.h"
#include "tests/support/mosquitto_broker.h"

namespace {

// Each sample of a metrics text by its name and labels, as written.
std::map<std::string, std::string> samples(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.rfind(' ');
    values[line.substr(0, space)] = line.substr(space + 1);
  }
  return values;
}

std::string value_of(const std::string& path, const std::string& sample) {
  const std::map<std::string, std::string> values = samples(read_file(path));
  const auto it = values.find(sample);
  return it == values.end() ? "" : it->second;
}

std::string host_name() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A datagram socket bound where NOTIFY_SOCKET will point, as systemd's.
class NotifySocket {
 public:
  explicit NotifySocket(std::string path) : path_(std::move(path)) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    path_.copy(a.sun_path, sizeof a.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~NotifySocket() { close(fd_); }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;
  const std::string& path() const { return path_; }

  // The next datagram, or nothing by the time given.
  std::optional<std::string> next(std::chrono::milliseconds within) {
    timeval tv{static_cast<time_t>(within.count() / 1000),
               static_cast<suseconds_t>(within.count() % 1000 * 1000)};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
  }

 private:
  std::string path_;
  int fd_ = -1;
};

bool maps_hold(pid_t pid, const std::string& what) {
  return read_file("/proc/" + std::to_string(pid) + "/maps").find(what) != std::string::npos;
}

// The metrics file through promtool, and its values as a sysop's board goes
// through a call: the states, the session counted, the calls of today; the
// outputs asked for, each with its counts; nodewatch_up 0 after the stop.
TEST(Metrics, PromtoolTakesThemAndTheyFollowTheBoard) {
  E2eBoard b;
  b.set(1, 'r');
  const std::string metrics = b.dir / "nodewatch.prom";
  PtySession s(b.options(
      {"--headless", "--events=" + (b.dir / "events.jsonl"), "--metrics-file=" + metrics, "2"}));
  const std::string board = "board=\"" + host_name() + "\"";
  const auto state = [&](int node, const char* word) {
    return value_of(metrics, "nodewatch_node_state{" + board + ",node=\"" + std::to_string(node) +
                                 "\",state=\"" + word + "\"}");
  };
  ASSERT_TRUE(s.wait_until([&] { return state(1, "ready") == "1"; }, passes(1)))
      << read_file(b.dir / "stderr.txt") << read_file(metrics);
  if (std::system("command -v promtool >/dev/null") == 0) {
    const std::string check = "promtool check metrics < " + metrics + " 2>&1";
    FILE* p = popen(check.c_str(), "r");
    std::string said;
    char buffer[1024];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) said.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << said;
    EXPECT_EQ(said, "");
  } else {
    ADD_FAILURE() << "no promtool here (Debian's prometheus)";
  }
  const std::string sessions1 = "nodewatch_sessions_total{" + board + ",node=\"1\"}";
  struct Expect {
    const char* sample;
    std::string value;
  };
  for (const Expect& e : {Expect{"nodewatch_up", "1"}, Expect{"nodewatch_calls_today", "0"}})
    EXPECT_EQ(value_of(metrics, std::string(e.sample) + "{" + board + "}"), e.value) << e.sample;
  EXPECT_EQ(state(2, "off-hook"), "1");
  EXPECT_EQ(state(2, "ready"), "0");
  EXPECT_EQ(value_of(metrics, sessions1), "0");
  EXPECT_EQ(value_of(metrics, "nodewatch_dropped_total{" + board + ",output=\"events\"}"), "0");
  EXPECT_EQ(value_of(metrics, "nodewatch_failures_total{" + board + ",output=\"events\"}"), "0");
  EXPECT_EQ(value_of(metrics, "nodewatch_dropped_total{" + board + ",output=\"log\"}"), "")
      << "an output not asked for";
  EXPECT_EQ(value_of(metrics, "nodewatch_mqtt_connected{" + board + "}"), "")
      << "no broker was asked for";

  const std::string stamp =
      value_of(metrics, "nodewatch_last_pass_timestamp_seconds{" + board + "}");
  EXPECT_LE(std::abs(std::atoll(stamp.c_str()) - static_cast<long long>(std::time(nullptr))), 5)
      << stamp;

  b.door_file(1, door("JOHN", "SMITH", "PERTH, WA", "100", "45"));
  b.set(1, 'b');
  ASSERT_TRUE(s.wait_until([&] { return state(1, "in use") == "1"; }, passes(2)));
  EXPECT_EQ(state(1, "ready"), "0");
  EXPECT_EQ(value_of(metrics, sessions1), "1");
  b.set(1, 'r');
  ASSERT_TRUE(s.wait_until([&] { return state(1, "ready") == "1"; }, passes(2)));
  EXPECT_EQ(value_of(metrics, sessions1), "1") << "a counter of sessions begun";
  EXPECT_EQ(value_of(metrics, "nodewatch_calls_today{" + board + "}"), "1");

  s.signal(SIGTERM);
  EXPECT_EQ(s.wait_exit(5s), 0);
  EXPECT_EQ(value_of(metrics, "nodewatch_up{" + board + "}"), "0");
}

// The metrics the stop leaves count what the outputs lost while finishing,
// as standard error and the status file do: here the hook's runs for the
// stop's own logoff and stop events, which fail after the stop's document.
TEST(Metrics, TheStopsFileCountsTheRunsThatFailedWhileFinishing) {
  E2eBoard b;
  b.set(1, 'b');
  b.door_file(1, door("JOHN", "SMITH", "PERTH, WA", "100", "45"));
  const std::string metrics = b.dir / "nodewatch.prom";
  const std::string status = b.dir / "status.json";
  PtySession s(b.options({"--headless", "--on-event=exit 3", "--status-file=" + status,
                          "--metrics-file=" + metrics, "1"}));
  const std::string failed =
      "nodewatch_failures_total{board=\"" + host_name() + "\",output=\"on-event\"}";
  ASSERT_TRUE(
      s.wait_until([&] { return std::atoi(value_of(metrics, failed).c_str()) >= 2; }, passes(2)))
      << read_file(b.dir / "stderr.txt") << read_file(metrics);
  s.signal(SIGTERM);
  ASSERT_EQ(s.wait_exit(5s), 0);
  const std::string err = read_file(b.dir / "stderr.txt");
  const std::size_t told = err.find(" runs of the --on-event command failed");
  ASSERT_NE(told, std::string::npos) << err;
  const std::size_t count_at = err.rfind("nodewatch: ", told) + 11;
  const std::string count = err.substr(count_at, told - count_at);
  EXPECT_GE(std::stoi(count), 4) << "start, logon, logoff and stop";
  EXPECT_EQ(value_of(metrics, failed), count) << read_file(metrics);
  EXPECT_EQ(number_at(json_of(read_file(status)), "/outputs/hook/failed"),
            std::optional<std::int64_t>(std::stoi(count)));
}

// Under a notify service: READY=1 with the first pass's WATCHDOG=1 and its
// STATUS=, WATCHDOG=1 at every pass after, STATUS= again only when the
// nodes in use change, STOPPING=1 at the stop; steady passes leave the
// metrics file as it is. Without NOTIFY_SOCKET, libsystemd is not even
// loaded.
TEST(Watchdog, TellsTheServiceManagerOfEachPass) {
  E2eBoard b;
  b.set(1, 'r');
  b.set(2, 'r');
  NotifySocket manager(b.dir / "notify");
  const std::string metrics = b.dir / "nodewatch.prom";
  PtyOptions o = b.options({"--headless", "--metrics-file=" + metrics, "2"});
  o.env.push_back("NOTIFY_SOCKET=" + manager.path());
  PtySession s(o);
  std::optional<std::string> told = manager.next(passes(1));
  ASSERT_TRUE(told) << read_file(b.dir / "stderr.txt");
  EXPECT_EQ(*told, "READY=1\nWATCHDOG=1\nSTATUS=2 nodes, 0 in use");
  const ino_t written = inode_of(metrics);
  for (int pass = 0; pass < 2; ++pass) {
    told = manager.next(passes(1));
    ASSERT_TRUE(told);
    EXPECT_EQ(*told, "WATCHDOG=1");
  }
  EXPECT_EQ(inode_of(metrics), written) << "a steady pass rewrote the metrics";
  EXPECT_TRUE(maps_hold(s.pid(), "libsystemd"));

  b.door_file(2, door("ANN", "LEE", "BOSTON, MA", "20", "30"));
  b.set(2, 'b');
  // The next pass, or the look the change brings about at once.
  for (int pass = 0; pass < 3; ++pass) {
    told = manager.next(passes(1));
    ASSERT_TRUE(told);
    if (*told != "WATCHDOG=1") break;
  }
  EXPECT_EQ(*told, "WATCHDOG=1\nSTATUS=2 nodes, 1 in use");
  s.signal(SIGTERM);
  EXPECT_EQ(s.wait_exit(5s), 0);
  std::optional<std::string> last;
  while ((told = manager.next(200ms))) last = told;
  EXPECT_EQ(last, "STOPPING=1");

  b.dir.remove("nodewatch.prom");
  PtySession plain(b.options({"--headless", "--metrics-file=" + metrics, "2"}));
  ASSERT_TRUE(plain.wait_until([&] { return inode_of(metrics) != 0; }, passes(1)));
  EXPECT_FALSE(maps_hold(plain.pid(), "libsystemd"));
  EXPECT_FALSE(manager.next(100ms)) << "told without NOTIFY_SOCKET";
}

// With --mqtt, the broker's health in both: nodewatch_mqtt_connected and
// the STATUS= line follow a real mosquitto that goes away, the events that
// wait for it are counted as queued, and those the stop leaves unsent as
// dropped for the output "mqtt"; the board label is --board-name's.
TEST(Metrics, FollowTheBroker) {
  const BrokerUser user{"board", "s3cret", {"topic readwrite nodewatch/#"}};
  MosquittoBroker broker({user});
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  E2eBoard b;
  b.set(1, 'r');
  b.set(2, 'r');
  b.dir.write("auth", user.name + ":" + user.password + "\n");
  chmod((b.dir / "auth").c_str(), 0600);
  NotifySocket manager(b.dir / "notify");
  const std::string metrics = b.dir / "nodewatch.prom";
  PtyOptions o = b.options({"--headless", "--metrics-file=" + metrics, "--mqtt=" + broker.url(),
                            "--board-name=kelvaret", "--mqtt-auth-file=" + (b.dir / "auth"), "2"});
  o.env.push_back("NOTIFY_SOCKET=" + manager.path());
  PtySession s(o);
  const auto metric = [&](const std::string& name, const std::string& labels = "") {
    return value_of(metrics, name + "{board=\"kelvaret\"" + labels + "}");
  };
  // The status line told last, reading what the manager was sent until then.
  std::string status;
  const auto status_becomes = [&](const std::string& wanted) {
    const auto give_up = std::chrono::steady_clock::now() + passes(3);
    while (status != wanted && std::chrono::steady_clock::now() < give_up)
      if (std::optional<std::string> told = manager.next(passes(1))) {
        const std::size_t at = told->find("STATUS=");
        if (at != std::string::npos) status = told->substr(at + 7);
      }
    return status == wanted;
  };

  ASSERT_TRUE(s.wait_until([&] { return metric("nodewatch_mqtt_connected") == "1"; }, passes(3)))
      << read_file(b.dir / "stderr.txt") << read_file(metrics);
  EXPECT_TRUE(status_becomes("2 nodes, 0 in use, broker connected")) << status;
  // The start event, once the broker has taken it.
  EXPECT_TRUE(s.wait_until([&] { return metric("nodewatch_mqtt_queued") == "0"; }, passes(2)));
  EXPECT_EQ(metric("nodewatch_dropped_total", ",output=\"mqtt\""), "0");

  broker.kill();
  ASSERT_TRUE(s.wait_until([&] { return metric("nodewatch_mqtt_connected") == "0"; }, passes(3)));
  b.door_file(1, door("JOHN", "SMITH", "PERTH, WA", "100", "45"));
  b.set(1, 'b');
  EXPECT_TRUE(status_becomes("2 nodes, 1 in use, broker not connected")) << status;
  ASSERT_TRUE(s.wait_until([&] { return metric("nodewatch_mqtt_queued") != "0"; }, passes(2)))
      << read_file(metrics);

  s.signal(SIGTERM);
  EXPECT_EQ(s.wait_exit(10s), 0);
  EXPECT_EQ(metric("nodewatch_up"), "0");
  const std::string dropped = metric("nodewatch_dropped_total", ",output=\"mqtt\"");
  EXPECT_GE(std::atoi(dropped.c_str()), 2)
      << "the logon and the stop's logoff, at least: " << read_file(metrics);
}

}  // namespace
