/*
 * Joins a broker link to the fleet built from its messages. open() turns the command line into
 * subscriptions and hands out an object only once its link has started, so the other methods use
 * link_ without a check. After that the caller drains the link through take_news(), which keeps
 * the connection state and its reason in step with what it returns, and ends with stop().
 */
#include "app/remote_fleet.h"

#include <utility>

#include "app/broker_setup.h"
#include "broker/broker_url.h"

// A path in the address wins, and the board names are then not looked at. Without one, boards a
// and b give nodewatch/a and nodewatch/b.
std::vector<std::string> RemoteFleet::prefixes(const CommandLine& line) {
  std::string why;
  const std::optional<BrokerUrl> url = parse_broker_url(line.remote.value_or(""), why);
  if (url && !url->path.empty()) return {url->path};
  if (line.remote_boards.empty()) return {"nodewatch/+"};
  std::vector<std::string> named;
  for (const std::string& board : line.remote_boards) named.push_back("nodewatch/" + board);
  return named;
}

std::unique_ptr<RemoteFleet> RemoteFleet::open(const CommandLine& line, std::string& why) {
  const std::optional<BrokerUrl> url = parse_broker_url(line.remote.value_or(""), why);
  if (!url) {
    why = "--remote: " + why;
    return nullptr;
  }
  std::optional<LinkSettings> settings = link_settings(line, *url, why);
  if (!settings) return nullptr;
  // Each board's status before its nodes: the broker hands the retained
  // messages over subscription by subscription, so that a board's nodes
  // are known to be from an offline board before they could open a session.
  const std::vector<std::string> watched = prefixes(line);
  for (const std::string& prefix : watched) settings->subscriptions.push_back(prefix + "/status");
  for (const std::string& prefix : watched) settings->subscriptions.push_back(prefix + "/node/+");
  std::unique_ptr<RemoteFleet> remote(new RemoteFleet());
  remote->link_ = MqttLink::start(std::move(*settings), why);
  if (!remote->link_) return nullptr;
  return remote;
}

bool RemoteFleet::take_news(std::int64_t now, std::vector<Event>& events,
                            std::vector<std::string>& problems) {
  LinkNews news = link_->news();
  const std::string trouble_before = trouble_;
  bool changed = news.connected != connected_;
  connected_ = news.connected;
  if (connected_) {
    ever_connected_ = true;
    trouble_.clear();
  }
  for (std::string& why : news.problems) {
    // On the card's edge, short: that the link tries again goes without
    // saying there.
    if (!connected_) trouble_ = why.substr(0, why.find("; trying again")) + "; trying again";
    problems.push_back(std::move(why));
  }
  // Reached while down with no reason told yet; a reason kept from an earlier call is not
  // overwritten.
  if (!connected_ && trouble_.empty())
    trouble_ = ever_connected_ ? "lost the broker " + link_->name() + "; trying again"
                               : "connecting to the broker " + link_->name();
  changed = changed || trouble_ != trouble_before;
  // The link's count is a running total, so only the growth is told: 5 told before and 8 now gives
  // 3.
  if (news.messages_dropped > dropped_told_) {
    problems.push_back("the broker sent more than the view could take in: " +
                       std::to_string(news.messages_dropped - dropped_told_) +
                       " message(s) dropped");
    dropped_told_ = news.messages_dropped;
  }
  for (const LinkMessage& message : news.messages) {
    std::string problem;
    std::vector<Event> made =
        fleet_.take(message.topic, message.payload, message.retained, now, problem);
    if (!problem.empty()) problems.push_back(std::move(problem));
    events.insert(events.end(), std::make_move_iterator(made.begin()),
                  std::make_move_iterator(made.end()));
    // A message counts as a change even when it made no event.
    changed = true;
  }
  return changed;
}

std::vector<Event> RemoteFleet::stop(std::int64_t now) {
  link_->stop();
  return fleet_.stop(now);
}
