/*
 * Publishes node states, events and discovery documents through an MqttLink, and keeps the books
 * needed to carry on after a lost connection. Events come in by take and node states by update;
 * both run pump, which reads the link's news, repeats the retained messages after a new login and
 * hands over waiting events. An event counts against queue_limit while it is in waiting_ and then
 * in unacked_, until the broker acknowledges it. stop comes last: it sends what it can, counts the
 * remaining events as dropped and closes the link.
 */
#include "broker/broker_publisher.h"

#include <algorithm>
#include <cctype>

#include "sessions/json_text.h"

namespace {

constexpr const char* online_word = "online";
constexpr const char* offline_word = "offline";

// Home Assistant's ids take letters, digits, '_' and '-'.
std::string device_id_of(const std::string& board) {
  std::string id = "nodewatch_";
  // isalnum is undefined for negative values, hence the cast. "My BBS-1" gives
  // "nodewatch_My_BBS-1".
  for (const char c : board)
    id += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
  return id;
}

}  // namespace

BrokerPublisher::BrokerPublisher(Made, PublisherSettings settings)
    : settings_(std::move(settings)), status_topic_(settings_.prefix + "/status") {}

std::unique_ptr<BrokerPublisher> BrokerPublisher::start(PublisherSettings settings,
                                                        std::string& why) {
  auto publisher = std::make_unique<BrokerPublisher>(Made{}, std::move(settings));
  LinkSettings link = publisher->settings_.link;
  // MQTT carries the will in the connect packet, so it has to be set before the link starts. The
  // broker itself then publishes the retained "offline" if the connection dies.
  link.will = LinkMessage{publisher->status_topic_, offline_word, true};
  publisher->link_ = MqttLink::start(std::move(link), why);
  if (!publisher->link_) return nullptr;
  return publisher;
}

// Publishes at QoS 1 and files the topic under the message's id, so that take_answers can name it
// if the broker refuses. A failed hand-over is recorded as a problem and returns nullopt, which
// callers treat as not sent.
std::optional<int> BrokerPublisher::send(const std::string& topic, const std::string& payload,
                                         bool retain) {
  std::string why;
  std::optional<int> id = link_->publish(topic, payload, 1, retain, why);
  if (!id)
    problems_.push_back(why);
  else
    in_flight_[*id] = topic;
  return id;
}

void BrokerPublisher::take_answers(LinkNews& news) {
  for (std::string& why : news.problems) problems_.push_back(std::move(why));
  // Refusals are worked through before acks, since an id in both lists would otherwise have lost
  // its topic to the erase below.
  for (const auto& [id, reason] : news.refused) {
    const auto topic = in_flight_.find(id);
    problems_.push_back("the broker " + link_->name() + " refused " +
                        (topic == in_flight_.end() ? std::string("a message") : topic->second) +
                        ": " + reason + " (does its ACL let this user publish there?)");
  }
  for (const int id : news.acked) {
    unacked_.erase(id);
    in_flight_.erase(id);
  }
}

void BrokerPublisher::send_node(const StatusNode& node) {
  std::string payload = node_document(node, settings_.is_public);
  auto sent = nodes_sent_.find(node.node);
  if (sent != nodes_sent_.end() && sent->second == payload) return;
  // The payload is remembered only once the link has accepted it, so a failed send is tried again
  // at the next update.
  if (send(settings_.prefix + "/node/" + std::to_string(node.node), payload, true))
    nodes_sent_[node.node] = std::move(payload);
}

void BrokerPublisher::send_discovery(int number) {
  if (!settings_.discovery || discovered_.contains(number)) return;
  const std::string device = device_id_of(settings_.board);
  const DiscoveredNode discovered{settings_.board, device, number,
                                  settings_.prefix + "/node/" + std::to_string(number),
                                  status_topic_};
  if (send("homeassistant/sensor/" + device + "/node" + std::to_string(number) + "/config",
           discovery_document(discovered), true))
    discovered_.insert(number);
}

void BrokerPublisher::send_retained() {
  // Without these clears, send_node and send_discovery would skip whatever they had sent under an
  // earlier login.
  nodes_sent_.clear();
  discovered_.clear();
  send(status_topic_, online_word, true);
  for (const auto& [number, node] : nodes_) send_discovery(number);
  for (const auto& [number, node] : nodes_) send_node(node);
}

void BrokerPublisher::pump() {
  LinkNews news = link_->news();
  take_answers(news);
  connected_ = news.connected;
  if (!connected_) return;
  // Counting logins also catches a loss and reconnection that both fell between two pumps, which
  // connected_ alone would not show.
  if (news.logins != logins_sent_) {
    logins_sent_ = news.logins;
    send_retained();
  }
  // Handed over, an event is libmosquitto's to keep until the broker takes
  // it, across a loss too; the queue's bound counts those as well.
  while (!waiting_.empty() && unacked_.size() < settings_.queue_limit) {
    const std::optional<int> id = send(settings_.prefix + "/event", waiting_.front(), false);
    if (!id) break;
    unacked_.insert(*id);
    waiting_.pop_front();
  }
}

void BrokerPublisher::take(const std::vector<Event>& events) {
  for (const Event& event : events) {
    // With a queue_limit of 3, one event waiting and two unacked, the oldest waiting event gives
    // way to the new one. With all three unacked there is none left to withdraw, so the new event
    // is dropped instead.
    if (waiting_.size() + unacked_.size() >= settings_.queue_limit && !waiting_.empty()) {
      waiting_.pop_front();
      ++dropped_;
    }
    if (waiting_.size() + unacked_.size() >= settings_.queue_limit) {
      ++dropped_;
      continue;
    }
    waiting_.push_back(event_line(event));
  }
  pump();
}

void BrokerPublisher::update(const std::vector<StatusNode>& nodes) {
  for (const StatusNode& node : nodes) nodes_[node.node] = node;
  pump();
  // The states are already in nodes_, so send_retained publishes them at the next login.
  if (!connected_) return;
  // A login taken before the first pass knew no nodes to announce.
  for (const StatusNode& node : nodes) send_discovery(node.node);
  for (const StatusNode& node : nodes) send_node(node);
}

void BrokerPublisher::stop(const std::vector<Event>& events, std::chrono::milliseconds grace) {
  if (stopped_) return;
  // take pumps too, so connected_ is fresh and waiting events go to the link ahead of "offline".
  take(events);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  // The broker takes a connection's messages in order: once it has taken
  // "offline", it has taken the events before it.
  if (connected_)
    if (const std::optional<int> id = send(status_topic_, offline_word, true))
      link_->wait_for_ack(*id, deadline);
  // Acks that arrived during the wait are taken in first, or delivered events would be counted as
  // lost.
  LinkNews news = link_->news();
  take_answers(news);
  const std::size_t lost = waiting_.size() + unacked_.size();
  if (lost > 0) {
    dropped_ += lost;
    problems_.push_back(std::to_string(lost) + (lost == 1 ? " event" : " events") +
                        " had not reached the broker " + link_->name() +
                        " when the monitor stopped");
  }
  waiting_.clear();
  unacked_.clear();
  link_->stop();
  stopped_ = true;
  connected_ = false;
}

std::vector<std::string> BrokerPublisher::problems() {
  // What the connection told since the last pass, even with nothing to send.
  if (!stopped_) pump();
  // The swap empties problems_, so each problem is handed out once.
  std::vector<std::string> out;
  out.swap(problems_);
  return out;
}

BrokerHealth BrokerPublisher::health() const {
  return BrokerHealth{connected_, waiting_.size() + unacked_.size(), dropped_};
}
