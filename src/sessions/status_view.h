#pragma once
// What the who's-online status file and the last-callers page show: each
// node as the last pass saw it with its open session, the calls of today and
// the last finished sessions. A plain value, made from the pass and the
// caller history, so that an output can tell whether anything changed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nodes/node_seen.h"
#include "sessions/broker_health.h"
#include "sessions/caller_history.h"
#include "sessions/output_counts.h"
#include "sessions/session.h"

struct StatusNode {
  int node = 0;
  NodeState state = NodeState::off_hook;
  std::optional<Session> session;  // the caller on line, as first seen
  std::string word = {};           // the board's own word for it (PC characters); "" for none
  std::string board = {};          // in a fleet (--remote): the node's board; else empty
  // In a fleet: its board's monitor is offline, so nobody knows its state
  // now (written "offline", with no caller).
  bool offline = false;
  bool operator==(const StatusNode&) const = default;
};

// A board of a fleet shown by --remote: whether its monitor is online, and
// since when (seen_start false: since before the remote view began, at
// least).
struct BoardStatus {
  std::string name;
  bool online = false;
  std::int64_t since = 0;
  bool seen_start = true;
  bool operator==(const BoardStatus&) const = default;
};

struct StatusView {
  bool running = true;
  std::vector<BoardStatus> boards;  // a fleet's, by name; empty for a board's own
  std::vector<StatusNode> nodes;
  int calls_today = 0;
  std::vector<FinishedSession> recent;  // newest first
  OutputsCounts outputs;                // how each output has fared
  std::optional<BrokerHealth> broker;   // with --mqtt
  bool operator==(const StatusView&) const = default;
};

// How many finished sessions the status file shows.
constexpr std::size_t status_recent_shown = 10;

// The nodes as seen, each with its open session from history, the calls of
// now's day and at most recent_shown of the last finished sessions.
StatusView make_status_view(const std::vector<NodeSeen>& seen, const CallerHistory& history,
                            std::int64_t now, std::size_t recent_shown = status_recent_shown);

// The view with every security level and minutes left set to 0: what a page
// for the open web may show, and so all that can change it.
StatusView without_levels_and_minutes(StatusView view);
