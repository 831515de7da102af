/*
 * Turns broker messages about many boards into the events a monitor would report, and keeps each
 * board's nodes for display. A message enters through take, which sorts it by topic, checks it,
 * finds or makes its board and hands it to status_said or node_said. Both work on two records of a
 * node: shown, what it last said, and open, the session for which a logon has been reported. Every
 * logoff is made from open, so logons and logoffs pair up. After stop, take does nothing more.
 */
#include "sessions/fleet.h"

#include <algorithm>
#include <charconv>

#include "console/printable.h"
#include "sessions/json_text.h"

namespace {

constexpr std::string_view default_prefix_start = "nodewatch/";
constexpr std::string_view status_level = "/status";
constexpr std::string_view node_level = "/node/";

// The topic's prefix and, for a node's topic, its node; nullopt for a
// topic of neither kind.
struct TopicOf {
  std::string_view prefix;
  std::optional<int> node;  // none: the status topic
};
std::optional<TopicOf> topic_of(std::string_view topic) {
  // The size must be greater, not equal, so that a bare "/status" with no prefix is not taken for
  // a board.
  if (topic.size() > status_level.size() && topic.ends_with(status_level))
    return TopicOf{topic.substr(0, topic.size() - status_level.size()), std::nullopt};
  const std::size_t at = topic.rfind(node_level);
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const std::string_view digits = topic.substr(at + node_level.size());
  int node = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), node);
  // The number must fill the rest of the topic: "nodewatch/alpha/node/3" gives prefix
  // "nodewatch/alpha" and node 3, while "/node/3x" stops before the x and is refused, as is a
  // number too large for an int.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
    return std::nullopt;
  return TopicOf{topic.substr(0, at), node};
}

// Why a session ended, judged by the node's state afterwards: a node still in use has passed
// straight to someone else.
EndReason reason_for(NodeState now) {
  switch (now) {
    case NodeState::ready:
      return EndReason::ready;
    case NodeState::off_hook:
      return EndReason::off_hook;
    case NodeState::in_use:
      break;
  }
  return EndReason::next_caller;
}

Event logoff_of(const Session& session, std::int64_t now, EndReason reason) {
  return logoff_event(FinishedSession{session, now, reason});
}

}  // namespace

std::string board_name_of(std::string_view prefix) {
  // "nodewatch/alpha" becomes "alpha"; a prefix of just "nodewatch/" stays whole, so the name is
  // not left empty.
  if (prefix.size() > default_prefix_start.size() && prefix.starts_with(default_prefix_start))
    prefix.remove_prefix(default_prefix_start.size());
  return std::string(prefix);
}

// Finds the board by name or inserts it where the name sorts, since the binary search relies on
// that order. Null, with problem set, when a new board would pass the limit; boards already known
// are still found then.
FleetBoard* Fleet::board_of(std::string_view prefix, std::string& problem) {
  const std::string name = board_name_of(prefix);
  const auto at =
      std::lower_bound(boards_.begin(), boards_.end(), name,
                       [](const FleetBoard& b, const std::string& n) { return b.name < n; });
  if (at != boards_.end() && at->name == name) return &*at;
  if (boards_.size() >= max_boards) {
    problem = "the broker tells of more than " + std::to_string(max_boards) +
              " boards: not showing " + path_text(prefix);
    return nullptr;
  }
  FleetBoard board;
  board.name = name;
  board.prefix = std::string(prefix);
  return &*boards_.insert(at, std::move(board));
}

void Fleet::node_said(FleetBoard& board, StatusNode said, bool retained, std::int64_t now,
                      std::vector<Event>& events) {
  auto at = std::lower_bound(board.nodes.begin(), board.nodes.end(), said.node,
                             [](const FleetNode& n, int node) { return n.shown.node < node; });
  if (at == board.nodes.end() || at->shown.node != said.node) {
    FleetNode fresh;
    fresh.shown = said;
    // A retained message tells of a state that began at some unknown time before now, so the time
    // is marked as such.
    fresh.since = FleetSince{now, retained};
    at = board.nodes.insert(at, std::move(fresh));
  } else {
    if (at->current && at->shown.state != said.state) at->since = FleetSince{now, false};
    if (!at->current) at->since = FleetSince{now, retained};
  }
  // Taken only after the insertion, which can move the nodes. A fresh node already holds what was
  // said, so previous equals its state and no state event follows.
  FleetNode& node = *at;
  const bool was_current = node.current;
  const NodeState previous = node.shown.state;
  node.shown = std::move(said);
  // What an offline board's topics still hold is from before it went (the
  // broker's retained messages): never what its monitor says once back.
  node.current = board.online != false;
  // Sessions open and end only while the board's monitor is known to be
  // online.
  if (board.online != true) return;
  const std::optional<Session>& on = node.shown.session;
  if (node.open) {
    // The start time counts too: the same caller with a new start has hung up and called again,
    // which gives a logoff and a logon.
    const bool same =
        on && same_caller(on->caller, node.open->caller) && on->since == node.open->since;
    // In use with no caller is a door file the board could not read: the
    // caller stays on, as on the board itself.
    if (!same && (on || node.shown.state != NodeState::in_use)) {
      events.push_back(logoff_of(*node.open, now, reason_for(node.shown.state)));
      node.open.reset();
    }
  }
  // Compared only with a state that was current, so the first word after an offline is not
  // reported as a change. The order is logoff, state, logon: from caller A to caller B, both in
  // use, only A's logoff (next caller) and B's logon are sent.
  if (was_current && previous != node.shown.state) {
    Event state;
    state.kind = EventKind::state;
    state.time = now;
    state.node = node.shown.node;
    state.state = node.shown.state;
    state.previous = previous;
    state.board = board.name;
    events.push_back(std::move(state));
  }
  if (on && !node.open) {
    node.open = on;
    events.push_back(logon_event(*on));
  }
}

void Fleet::status_said(FleetBoard& board, bool online, bool retained, std::int64_t now,
                        std::vector<Event>& events) {
  // A repeated status changes nothing, so since keeps the time of the first one. An unknown state
  // equals neither value and goes on.
  if (board.online == online) return;
  board.online = online;
  board.since = FleetSince{now, retained};
  for (FleetNode& node : board.nodes) {
    if (online) {
      // What the nodes said while the board's state was not yet known is
      // what its monitor says now; after an offline, they wait for the
      // monitor to say it again.
      if (node.current && node.shown.session) {
        node.open = node.shown.session;
        events.push_back(logon_event(*node.open));
      }
    } else {
      if (node.open) events.push_back(logoff_of(*node.open, now, EndReason::stop));
      node.open.reset();
      // Makes the node wait for fresh word: without this, the next online would log on a caller
      // from before the board went.
      node.current = false;
    }
  }
}

// Returns the events one message causes, often none. problem is written only when the message is
// refused, and is otherwise left as the caller passed it.
std::vector<Event> Fleet::take(std::string_view topic, std::string_view payload, bool retained,
                               std::int64_t now, std::string& problem) {
  std::vector<Event> events;
  if (stopped_) return events;
  const std::optional<TopicOf> of = topic_of(topic);
  if (!of) {
    problem = "the broker sent " + path_text(topic) + ", which is no board's node or status";
    return events;
  }
  if (payload.size() > longest_message) {
    problem = "the broker sent " + path_text(topic) + " a message of " +
              std::to_string(payload.size()) + " bytes, too long for a node's";
    return events;
  }
  // An empty retained message is how a topic is cleared: the node, or with
  // its status the board, is gone (a board taken out of service).
  if (payload.empty()) {
    const std::string name = board_name_of(of->prefix);
    const auto board = std::find_if(boards_.begin(), boards_.end(),
                                    [&](const FleetBoard& b) { return b.name == name; });
    // Clearing an unknown board is no error, and the search above does not go through board_of,
    // which would create it.
    if (board == boards_.end()) return events;
    std::vector<FleetNode>& nodes = board->nodes;
    const auto gone = std::remove_if(nodes.begin(), nodes.end(), [&](const FleetNode& n) {
      return !of->node || n.shown.node == *of->node;
    });
    for (auto n = gone; n != nodes.end(); ++n)
      if (n->open) events.push_back(logoff_of(*n->open, now, EndReason::stop));
    nodes.erase(gone, nodes.end());
    if (!of->node) boards_.erase(board);
    return events;
  }
  // Nothing is kept of a message that cannot be read, not even its board.
  if (!of->node) {
    if (payload != "online" && payload != "offline") {
      problem = "the broker sent " + path_text(topic) + " something other than online or offline";
      return events;
    }
    FleetBoard* board = board_of(of->prefix, problem);
    if (board) status_said(*board, payload == "online", retained, now, events);
    return events;
  }
  std::optional<StatusNode> said = status_node_of(payload, board_name_of(of->prefix));
  // The node number inside the payload must agree with the topic's, or one node's state would be
  // stored under another.
  if (!said || said->node != *of->node) {
    problem = "the broker sent " + path_text(topic) + " something that is not its node's state";
    return events;
  }
  FleetBoard* board = board_of(of->prefix, problem);
  if (board) node_said(*board, std::move(*said), retained, now, events);
  return events;
}

// Closes every open session with reason stop and puts the stop event last. A second call returns
// nothing.
std::vector<Event> Fleet::stop(std::int64_t now) {
  std::vector<Event> events;
  if (stopped_) return events;
  stopped_ = true;
  for (FleetBoard& board : boards_)
    for (FleetNode& node : board.nodes)
      if (node.open) {
        events.push_back(logoff_of(*node.open, now, EndReason::stop));
        node.open.reset();
      }
  Event stop;
  stop.kind = EventKind::stop;
  stop.time = now;
  events.push_back(std::move(stop));
  return events;
}

std::vector<StatusNode> Fleet::status_nodes() const {
  std::vector<StatusNode> nodes;
  for (const FleetBoard& board : boards_)
    for (const FleetNode& node : board.nodes) {
      StatusNode shown = node.shown;
      // The open session replaces the one last said, so a caller whose door file could not be read
      // is still shown, and a board not known to be online shows no callers.
      shown.session = node.open;
      // An unknown board state does not mark the node offline; board_statuses, having only a yes
      // or no, reports it as not online.
      shown.offline = board.online == false;
      nodes.push_back(std::move(shown));
    }
  return nodes;
}

std::vector<BoardStatus> Fleet::board_statuses() const {
  std::vector<BoardStatus> statuses;
  for (const FleetBoard& board : boards_)
    statuses.push_back(BoardStatus{board.name, board.online.value_or(false), board.since.at,
                                   !board.since.before_start});
  return statuses;
}

// Counts open sessions, not states: a node that says in use but has never named a caller is left
// out.
int Fleet::in_use() const {
  int count = 0;
  for (const FleetBoard& board : boards_)
    for (const FleetNode& node : board.nodes) count += node.open ? 1 : 0;
  return count;
}

int Fleet::nodes() const {
  int count = 0;
  for (const FleetBoard& board : boards_) count += static_cast<int>(board.nodes.size());
  return count;
}
