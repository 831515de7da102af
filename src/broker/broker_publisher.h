#pragma once
// The MQTT output (--mqtt): each node's state, retained, on PREFIX/node/N
// (its document in the status file's form); each event on PREFIX/event, as
// --events writes it, QoS 1, in order; PREFIX/status "online" at each login
// and "offline" at a clean stop and, as the last will, when the monitor
// vanishes; with discovery, Home Assistant's config for a sensor per node.
//
// Nothing here waits for the broker. While it cannot be reached the events
// wait in a queue of queue_limit, the oldest dropped and counted past that;
// at each login every retained topic is sent again, then the events that
// waited.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "broker/mqtt_link.h"
#include "sessions/broker_health.h"
#include "sessions/session.h"
#include "sessions/status_view.h"

struct PublisherSettings {
  LinkSettings link;   // the broker; the will is set from prefix
  std::string prefix;  // the topics' prefix, nodewatch/BOARD by default
  std::string board;   // the board's name, for Home Assistant's device
  bool discovery = false;
  bool is_public = false;  // no security levels or minutes left in the node topics
  std::size_t queue_limit = 10000;
};

class BrokerPublisher {
 public:
  // Only start() makes one (it is started there).
  struct Made {
   private:
    friend class BrokerPublisher;
    Made() = default;
  };
  BrokerPublisher(Made, PublisherSettings settings);
  // Starts the connection; nullptr with why when its settings cannot be
  // used.
  static std::unique_ptr<BrokerPublisher> start(PublisherSettings settings, std::string& why);

  // A pass's events, sent at once when logged in, else queued.
  void take(const std::vector<Event>& events);
  // The nodes as the pass shows them: each one that changed is sent.
  void update(const std::vector<StatusNode>& nodes);
  // The stop: its events and "offline" sent, waiting at most grace for the
  // broker to take them; then the connection is left.
  void stop(const std::vector<Event>& events, std::chrono::milliseconds grace);
  // What went wrong since the last call.
  std::vector<std::string> problems();

  BrokerHealth health() const;
  const std::string& status_topic() const { return status_topic_; }

 private:
  // The connection's news taken, and what waits sent if logged in.
  void pump();
  void take_answers(LinkNews& news);
  void send_retained();
  void send_node(const StatusNode& node);
  // Home Assistant's config for the node, once at each login.
  void send_discovery(int number);
  std::optional<int> send(const std::string& topic, const std::string& payload, bool retain);

  PublisherSettings settings_;
  std::string status_topic_;
  std::unique_ptr<MqttLink> link_;
  bool connected_ = false;
  bool stopped_ = false;
  std::uint64_t logins_sent_ = 0;          // the login whose retained topics went out
  std::map<int, StatusNode> nodes_;        // as last given, by node
  std::map<int, std::string> nodes_sent_;  // as sent at this login, by node
  std::set<int> discovered_;               // nodes whose config went out at this login
  std::deque<std::string> waiting_;        // event lines not yet handed to the link
  std::set<int> unacked_;                  // events handed over, not yet taken, by id
  std::map<int, std::string> in_flight_;   // every message handed over, by id: its topic
  std::uint64_t dropped_ = 0;
  std::vector<std::string> problems_;
};
