// The MQTT output against a real mosquitto on a free port of 127.0.0.1: the
// bounded queue (while the broker is down, events past the bound push out
// the oldest, each one counted; once it is back, what the queue held
// arrives in order), Home Assistant's configs whenever a node comes, and
// the waits between tries at a port that hangs up on every connection.

#include "broker/broker_publisher.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/mosquitto_broker.h"

using namespace std::chrono_literals;

namespace {

const BrokerUser board_user{
    "board", "s3cret", {"topic readwrite nodewatch/#", "topic readwrite homeassistant/#"}};

PublisherSettings settings_for(const MosquittoBroker& broker) {
  PublisherSettings settings;
  std::string why;
  settings.link.url = *parse_broker_url(broker.url(), why);
  settings.link.credentials = BrokerCredentials{board_user.name, board_user.password};
  settings.prefix = "nodewatch/kelvaret";
  settings.board = "kelvaret";
  return settings;
}

// Calls the publisher, as the passes do, until its health is health.
bool wait_for_health(BrokerPublisher& publisher, const BrokerHealth& health) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (publisher.health() != health && std::chrono::steady_clock::now() < give_up) {
    publisher.problems();
    std::this_thread::sleep_for(20ms);
  }
  return publisher.health() == health;
}

Event node_ready(int node) {
  Event e;
  e.kind = EventKind::state;
  e.time = 1798000000 + node;
  e.node = node;
  e.state = NodeState::ready;
  e.previous = NodeState::off_hook;
  return e;
}

TEST(BrokerPublisher, AFullQueueDropsTheOldestAndCountsThem) {
  if (const std::string missing = broker_programs_missing(); !missing.empty())
    GTEST_SKIP() << missing;
  MosquittoBroker broker({board_user});
  PublisherSettings settings = settings_for(broker);
  settings.queue_limit = 3;
  std::string why;
  std::unique_ptr<BrokerPublisher> publisher = BrokerPublisher::start(settings, why);
  ASSERT_TRUE(publisher) << why;

  // Down: five events into a queue of three.
  publisher->take({node_ready(1), node_ready(2), node_ready(3), node_ready(4), node_ready(5)});
  EXPECT_EQ(publisher->health(), (BrokerHealth{false, 3, 2}));

  // Back: the three kept arrive, in order. The publisher hands nothing
  // over until it is next called, so the subscriber is there first.
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  BrokerSubscriber events(broker, settings.prefix + "/event", board_user);
  EXPECT_TRUE(wait_for_health(*publisher, BrokerHealth{true, 0, 2}));
  ASSERT_TRUE(events.wait_for_count(3, 5s));
  std::vector<int> nodes;
  for (const std::string& line : events.lines()) {
    const std::size_t at = line.find("\"node\":");
    nodes.push_back(at == std::string::npos ? 0 : std::stoi(line.substr(at + 7)));
  }
  EXPECT_EQ(nodes, (std::vector<int>{3, 4, 5}));
  publisher->stop({}, 2s);
  EXPECT_EQ(publisher->health(), (BrokerHealth{false, 0, 2}));
}

// The login taken before the first pass has given any node, and a node that
// comes later: each gets its sensor's config, before its state.
TEST(BrokerPublisher, EachNodeGetsItsDiscoveryConfigWheneverItComes) {
  if (const std::string missing = broker_programs_missing(); !missing.empty())
    GTEST_SKIP() << missing;
  MosquittoBroker broker({board_user});
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  PublisherSettings settings = settings_for(broker);
  settings.discovery = true;
  std::string why;
  std::unique_ptr<BrokerPublisher> publisher = BrokerPublisher::start(settings, why);
  ASSERT_TRUE(publisher) << why;
  ASSERT_TRUE(wait_for_health(*publisher, BrokerHealth{true, 0, 0}));
  BrokerSubscriber seen(broker, "#", board_user);

  publisher->update({StatusNode{1, NodeState::ready, std::nullopt}});
  publisher->update({StatusNode{1, NodeState::ready, std::nullopt},
                     StatusNode{2, NodeState::ready, std::nullopt}});
  ASSERT_TRUE(seen.wait_for_count(5, 5s)) << testing::PrintToString(seen.lines());
  std::vector<std::string> topics;
  for (const std::string& line : seen.lines()) topics.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(topics,
            (std::vector<std::string>{
                "nodewatch/kelvaret/status", "homeassistant/sensor/nodewatch_kelvaret/node1/config",
                "nodewatch/kelvaret/node/1", "homeassistant/sensor/nodewatch_kelvaret/node2/config",
                "nodewatch/kelvaret/node/2"}));
  publisher->stop({}, 2s);
}

// A port of 127.0.0.1 that takes each connection and closes it at once,
// noting when: a broker that is not one.
class HangingUp {
 public:
  HangingUp() {
    fd_ = loopback_socket(port_);
    listen(fd_, 8);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        close(c);
        std::lock_guard hold(lock_);
        times_.push_back(std::chrono::steady_clock::now());
      }
    });
  }
  ~HangingUp() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  std::vector<std::chrono::steady_clock::time_point> times() {
    std::lock_guard hold(lock_);
    return times_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

// Each try waits twice as long as the one before, from 1 s: a broker that
// hangs up is not hammered. Each wait is at least its due, and shorter
// than the next one's.
TEST(MqttLink, TriesAgainAfter1sThenTwiceAsLongEachTime) {
  HangingUp port;
  LinkSettings settings;
  settings.url = BrokerUrl{false, "127.0.0.1", port.port(), ""};
  std::string why;
  std::unique_ptr<MqttLink> link = MqttLink::start(settings, why);
  ASSERT_TRUE(link) << why;
  const auto give_up = std::chrono::steady_clock::now() + 25s;
  while (port.times().size() < 5 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(50ms);
  link->stop();
  const auto times = port.times();
  ASSERT_GE(times.size(), 5u);
  for (std::size_t i = 1; i < 5; ++i) {
    SCOPED_TRACE(i);
    const double due = static_cast<double>(1 << (i - 1));
    const double waited = std::chrono::duration<double>(times[i] - times[i - 1]).count();
    EXPECT_GE(waited, due * 0.95);
    EXPECT_LT(waited, due * 2);
  }
  const LinkNews news = link->news();
  ASSERT_FALSE(news.problems.empty());
  EXPECT_EQ(news.problems.front(), "the broker mqtt://127.0.0.1:" + std::to_string(port.port()) +
                                       " closed the connection before the login; trying again, "
                                       "at most every 60 s");
}

}  // namespace
