#pragma once
// The session tracker: what a pass saw of the nodes, and the time, in; the
// events of that pass out. A plain value: no console, no files, no clock.

#include <cstdint>
#include <optional>
#include <vector>

#include "nodes/node_seen.h"
#include "sessions/session.h"

class SessionTracker {
 public:
  // The events of one pass, node by node in the order seen: a node's logoff,
  // then its state, then its logon.
  //
  // The first pass gives the start event (with the number of nodes seen) and
  // a logon with seen_start false for each caller already on line; it gives
  // no state events, since there is no state before it. A node first seen in
  // a later pass is taken the same way, without a start event.
  //
  // A session begins when a node in use has a caller (its door file was
  // read) and no session is open there; it ends when the node is seen ready
  // or off-hook, or when another first or last name appears on it (a
  // handover: the logoff with reason next caller, then the next caller's
  // logon). A door file that cannot be read leaves an open session open and
  // begins none. Other minutes, location or level under the same name are
  // the same session, which keeps the caller as first seen.
  std::vector<Event> pass(const std::vector<NodeSeen>& seen, std::int64_t now);

  // The logoff (reason stop) of every open session, then the stop event.
  // Nothing when no pass was seen; nothing more after the first stop.
  std::vector<Event> stop(std::int64_t now);

  // The sessions open now, by node.
  std::vector<Session> open_sessions() const;

  bool operator==(const SessionTracker&) const = default;

 private:
  struct Track {
    int node = 0;
    NodeState state = NodeState::off_hook;
    std::optional<Session> session;
    // In use since before this node's first pass, with no session yet: a
    // caller found then was already on line.
    bool on_before_first_pass = false;
    bool operator==(const Track&) const = default;
  };
  Track* track_of(int node);

  std::vector<Track> tracks_;
  bool started_ = false;
  bool stopped_ = false;
};
