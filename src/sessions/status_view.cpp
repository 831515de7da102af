/*
 * Builds the plain value the outputs show, from the latest pass and the caller history. The nodes
 * come from the pass, while their sessions, today's calls and the finished calls come from the
 * history, so the history should have taken in the same pass first. A second function strips
 * private details from a copy.
 */
#include "sessions/status_view.h"

#include <algorithm>

StatusView make_status_view(const std::vector<NodeSeen>& seen, const CallerHistory& history,
                            std::int64_t now, std::size_t recent_shown) {
  StatusView view;
  for (const NodeSeen& node : seen) {
    StatusNode shown{node.node, node.state, std::nullopt, node.word};
    // A session still open in the history is not shown on a node that is now ready or off-hook.
    if (node.state == NodeState::in_use) {
      const auto& open = history.open();
      const auto it = std::find_if(open.begin(), open.end(),
                                   [&](const Session& s) { return s.node == node.node; });
      if (it != open.end()) shown.session = *it;
    }
    view.nodes.push_back(std::move(shown));
  }
  view.calls_today = history.calls_today(now);
  const auto& recent = history.recent();
  // The smaller count keeps the end iterator in range: 3 finished sessions with 10 asked for
  // copies 3.
  view.recent.assign(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min(recent_shown, recent.size())));
  return view;
}

StatusView without_levels_and_minutes(StatusView view) {
  // The view came by value, so the caller's own keeps its levels and minutes.
  const auto strip = [](CallerRecord& caller) {
    caller.security_level.reset();
    caller.minutes_left.reset();
  };
  for (StatusNode& node : view.nodes)
    if (node.session) strip(node.session->caller);
  for (FinishedSession& finished : view.recent) strip(finished.session.caller);
  return view;
}
