/*
 * Turns successive sightings of the nodes into events by comparing them with a track kept for each
 * node. A pass finds or makes the node's track, ends a session that no longer fits, reports a
 * changed state, then opens a session if a caller is there. The track is updated along the way, so
 * passes must come in time order. Once stop has taken effect, both pass and stop return nothing.
 */
#include "sessions/session_tracker.h"

#include <algorithm>

namespace {

EndReason end_for(NodeState state) {
  return state == NodeState::ready ? EndReason::ready : EndReason::off_hook;
}

}  // namespace

SessionTracker::Track* SessionTracker::track_of(int node) {
  // Nodes are first seen in order, so node k's track is mostly the k-th:
  // a pass over a long board then finds each at once.
  const auto k = static_cast<std::size_t>(node - 1);
  // Node 3 tries tracks_[2] first. Had the first pass seen just nodes 2 and 3, that index would be
  // out of range and the search below would find node 3 at index 1.
  if (node >= 1 && k < tracks_.size() && tracks_[k].node == node) return &tracks_[k];
  auto it =
      std::find_if(tracks_.begin(), tracks_.end(), [&](const Track& t) { return t.node == node; });
  // The pointer goes into tracks_, so adding a track may leave it dangling.
  return it == tracks_.end() ? nullptr : &*it;
}

std::vector<Event> SessionTracker::pass(const std::vector<NodeSeen>& seen, std::int64_t now) {
  std::vector<Event> events;
  if (stopped_) return events;
  if (!started_) {
    started_ = true;
    Event start;
    start.kind = EventKind::start;
    start.time = now;
    start.nodes = static_cast<int>(seen.size());
    events.push_back(start);
  }
  for (const NodeSeen& node : seen) {
    Track* track = track_of(node.node);
    const bool first_sight = track == nullptr;
    if (first_sight) {
      // A node already in use at first sight sets the flag that later makes its logon say
      // seen_start false.
      tracks_.push_back(
          Track{node.node, node.state, std::nullopt, node.state == NodeState::in_use});
      track = &tracks_.back();
    }
    const bool in_use = node.state == NodeState::in_use;

    if (track->session) {
      if (!in_use) {
        events.push_back(logoff_event({*track->session, now, end_for(node.state)}));
        track->session.reset();
      } else if (node.caller && !same_caller(track->session->caller, *node.caller)) {
        // Closing the session here lets the logon test below open the next caller's in the same
        // pass, at the same time.
        events.push_back(logoff_event({*track->session, now, EndReason::next_caller}));
        track->session.reset();
      }
    }

    // track->state still holds the previous pass's state here, so this must come before the update
    // below.
    if (!first_sight && node.state != track->state) {
      Event state;
      state.kind = EventKind::state;
      state.time = now;
      state.node = node.node;
      state.state = node.state;
      state.previous = track->state;
      state.word = node.word;
      events.push_back(state);
    }
    track->state = node.state;
    if (!in_use) track->on_before_first_pass = false;

    if (in_use && node.caller && !track->session) {
      // If the door file was unreadable in the first passes, the flag is still set when it is
      // finally read, and the caller counts as already on line.
      track->session = Session{node.node, *node.caller, now, !track->on_before_first_pass};
      // Cleared so that the next caller after a handover counts as seen from the start.
      track->on_before_first_pass = false;
      events.push_back(logon_event(*track->session));
    }
  }
  return events;
}

std::vector<Event> SessionTracker::stop(std::int64_t now) {
  std::vector<Event> events;
  // A stop before the first pass leaves stopped_ false, so passes can still begin afterwards.
  if (!started_ || stopped_) return events;
  stopped_ = true;
  for (Track& track : tracks_) {
    if (!track.session) continue;
    events.push_back(logoff_event({*track.session, now, EndReason::stop}));
    track.session.reset();
  }
  Event stop;
  stop.kind = EventKind::stop;
  stop.time = now;
  events.push_back(stop);
  return events;
}

std::vector<Session> SessionTracker::open_sessions() const {
  std::vector<Session> open;
  for (const Track& track : tracks_)
    if (track.session) open.push_back(*track.session);
  return open;
}
