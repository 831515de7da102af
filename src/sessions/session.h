#pragma once
// Sessions and the events they give: plain values, made by the session
// tracker from what the passes saw, and taken by every output (the events
// file, the hook, the caller log, the status file, the bell).

#include <cstdint>
#include <optional>
#include <string>

#include "nodes/node_seen.h"

// A caller seen on a node, from the pass that first saw them.
struct Session {
  int node = 0;  // 1 to max_nodes
  CallerRecord caller;
  std::int64_t since = 0;  // seconds since the epoch
  // False for a caller who was already on when the monitor started: since is
  // then only when the monitor first saw them.
  bool seen_start = true;
  // In the caller log: this session goes on from its node's previous one,
  // which the monitor stopped watching when it stopped (sessions/taken_up.h).
  bool continues = false;
  // The board the node is on, in a fleet shown by --remote (its name in the
  // broker's topics); empty for the monitor's own board.
  std::string board = {};
  bool operator==(const Session&) const = default;
};

// The same node: the same number on the same board.
inline bool same_node(const Session& a, const Session& b) {
  return a.node == b.node && a.board == b.board;
}

// Why a session ended.
enum class EndReason { ready, off_hook, next_caller, stop };

struct FinishedSession {
  Session session;
  std::int64_t until = 0;  // seconds since the epoch
  EndReason reason = EndReason::stop;
  std::int64_t seconds() const { return until - session.since; }
  bool operator==(const FinishedSession&) const = default;
};

enum class EventKind { start, state, logon, logoff, stop };

// One event. Which fields hold something depends on the kind:
//   start:  nodes
//   state:  node, state, previous
//   logon:  session
//   logoff: session, until and reason
//   stop:   nothing more
struct Event {
  EventKind kind = EventKind::start;
  std::int64_t time = 0;  // seconds since the epoch
  int nodes = 0;
  int node = 0;
  NodeState state = NodeState::off_hook;
  NodeState previous = NodeState::off_hook;
  // For a state event, the board's own word for the new state, where the
  // board has one ("offline", "event running"); empty for the semaphores.
  std::string word;
  std::optional<Session> session;
  std::int64_t until = 0;
  EndReason reason = EndReason::stop;
  int dropped = 0;         // events the hook dropped just before this one
  std::string board = {};  // as the session's: the node's board in a fleet, else empty
  bool operator==(const Event&) const = default;
};

// A session's logon, at the moment it began.
// How long a session lasted, in seconds: never less than 0, also when the
// clock was set back while it went on.
inline std::int64_t seconds_on(std::int64_t since, std::int64_t until) {
  return until > since ? until - since : 0;
}

inline Event logon_event(const Session& session) {
  Event e;
  e.kind = EventKind::logon;
  e.time = session.since;
  e.node = session.node;
  e.session = session;
  e.board = session.board;
  return e;
}

// A finished session's logoff, at the moment it ended.
inline Event logoff_event(const FinishedSession& finished) {
  Event e;
  e.kind = EventKind::logoff;
  e.time = finished.until;
  e.node = finished.session.node;
  e.session = finished.session;
  e.until = finished.until;
  e.reason = finished.reason;
  e.board = finished.session.board;
  return e;
}
