#pragma once
// The fleet a remote view (--remote) shows: every board whose monitor
// publishes to the broker (--mqtt), each node as its retained topic last
// said, and whether the board's monitor is online. Fed the broker's
// messages one at a time, it gives the events they make, as the board's own
// passes did: for a node, its logoff, then its state, then its logon, each
// stamped with the board's name.
//
// A board whose monitor went offline (its last will, or a clean stop) has
// its open sessions ended then (reason stop): nobody watches those nodes any
// more, so nothing is shown or counted as on. Its nodes open sessions again
// only from what the monitor sends once it is back, never from what it said
// before it went.
//
// A plain value: no broker, no clock. Text from the broker is outside input:
// every caller field comes back in the PC's character set, and is drawn cell
// by cell as a door file's is; a topic in a problem has its control
// characters shown as the PC's symbols, for standard error is a terminal.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/session.h"
#include "sessions/status_view.h"

// Since when a board or a node has been as it is, as the remote view saw
// it: before_start when it was already so when the view began (a retained
// message), so that at is only when the view first heard of it.
struct FleetSince {
  std::int64_t at = 0;
  bool before_start = true;
  bool operator==(const FleetSince&) const = default;
};

struct FleetNode {
  StatusNode shown;             // as its topic last said
  FleetSince since;             // in its state
  bool current = false;         // said since the monitor's last login
  std::optional<Session> open;  // the session the view keeps open there
  bool operator==(const FleetNode&) const = default;
};

struct FleetBoard {
  std::string name;    // as in the topics (UTF-8)
  std::string prefix;  // of its topics: PREFIX/node/N, PREFIX/status
  // Whether its monitor says it is online; nullopt until its status topic
  // has been heard.
  std::optional<bool> online;
  FleetSince since;              // online or offline
  std::vector<FleetNode> nodes;  // node 1 first, as far as any was heard of
  bool operator==(const FleetBoard&) const = default;
};

class Fleet {
 public:
  // Past these a message is refused: the broker is outside input, and a
  // fleet that big is no longer what one screen can show.
  static constexpr std::size_t max_boards = 256;
  static constexpr std::size_t longest_message = 16 * 1024;

  // The events of one message on topic (PREFIX/node/N or PREFIX/status);
  // retained when the broker gave it as the value kept from before. A
  // message that is none of these, or cannot be read, changes nothing and
  // says why in problem.
  std::vector<Event> take(std::string_view topic, std::string_view payload, bool retained,
                          std::int64_t now, std::string& problem);
  // The logoff (reason stop) of every open session, then the stop event.
  std::vector<Event> stop(std::int64_t now);

  // By name.
  const std::vector<FleetBoard>& boards() const { return boards_; }
  // The nodes for the status file: every board's nodes with their open
  // sessions, each with its board; and the boards' online states.
  std::vector<StatusNode> status_nodes() const;
  std::vector<BoardStatus> board_statuses() const;
  // The nodes with a session open, of all boards, and all nodes heard of.
  int in_use() const;
  int nodes() const;

  bool operator==(const Fleet&) const = default;

 private:
  FleetBoard* board_of(std::string_view prefix, std::string& problem);
  void node_said(FleetBoard& board, StatusNode said, bool retained, std::int64_t now,
                 std::vector<Event>& events);
  void status_said(FleetBoard& board, bool online, bool retained, std::int64_t now,
                   std::vector<Event>& events);

  std::vector<FleetBoard> boards_;
  bool stopped_ = false;
};

// The board's name its topics' prefix stands for: the prefix without its
// leading "nodewatch/" (the default prefix of --mqtt), else the prefix.
std::string board_name_of(std::string_view prefix);
