#include "app/remote_monitor.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/callers_page.h"
#include "app/monitor.h"
#include "app/node_list_screen.h"
#include "console/pc_text.h"
#include "layout/list_map.h"
#include "layout/screen_map.h"
#include "nodes/node_list.h"
#include "outputs/caller_bell.h"
#include "screen/draw_screen.h"
#include "screen/spinner_clock.h"
#include "terminal/terminal_signals.h"

namespace {

StateTimes::Since since_of(const FleetSince& since) { return {since.at, since.before_start}; }

ListRow node_row(const FleetBoard& board, const FleetNode& node) {
  ListRow row;
  row.node = node.shown.node;
  if (board.online == false) {
    // Nobody watches its nodes now: what they last said is not shown.
    row.offline = true;
    row.since = since_of(board.since);
    return row;
  }
  row.state = node.shown.state;
  row.since = since_of(node.since);
  if (!node.open) {
    row.word = node.shown.word;
    return row;
  }
  const Session& s = *node.open;
  row.since = StateTimes::Since{s.since, !s.seen_start};
  row.caller = caller_name(s.caller);
  row.from = s.caller.location.value_or("");
  if (s.caller.security_level) row.level = std::to_string(*s.caller.security_level);
  if (s.caller.minutes_left) row.left = std::to_string(*s.caller.minutes_left);
  return row;
}

// What the fleet's list shows: a heading for each board, then its nodes
// (only those with a caller, when the view says so); the broker in the
// title, and why it cannot be reached while it cannot.
ListPage fleet_list(const RemoteFleet& remote, const NodeListView& view) {
  const Fleet& fleet = remote.fleet();
  ListPage list;
  list.title = (view.in_use_only ? " Nodes in use at " : " Boards at ") + remote.broker() + " ";
  list.count =
      " " + std::to_string(fleet.in_use()) + " of " + std::to_string(fleet.nodes()) + " in use ";
  for (const FleetBoard& board : fleet.boards()) {
    ListRow heading;
    heading.heading = true;
    heading.board = cp437_from_characters(board.name);
    heading.online = board.online.value_or(true);
    if (board.online) heading.since = since_of(board.since);
    list.rows.push_back(std::move(heading));
    for (const FleetNode& node : board.nodes)
      if (!view.in_use_only || node.open) list.rows.push_back(node_row(board, node));
  }
  list.none_listed = "No board has been heard of on the broker yet.";
  if (!remote.connected()) list.notice = remote.trouble();
  return list;
}

// Where the fleet's events go: the bell, the outputs asked for, and who
// called (the history, the caller log and the status file).
struct FleetUsers {
  const CommandLine& line;
  Console& console;
  EventOutputs* outputs;
  EventProblems& problems;
  WhoCalled& who;
  RemoteFleet& remote;

  void take(const std::vector<Event>& events) {
    if (line.bell) ring_for_new_callers(events, console);
    if (outputs && !events.empty())
      problems.add(outputs->deliver(events, EventOutputs::Clock::now()));
    problems.add(who.take_events(events));
  }
  void update_status(std::int64_t now) {
    if (outputs) problems.tell_each(outputs->take_hook_failures());
    who.note_counts(event_counts(outputs, problems));
    problems.add(who.update_status(remote.fleet(), now));
  }
};

}  // namespace

int run_remote_monitor(const CommandLine& line, Console& console, EventOutputs* outputs,
                       EventProblems& problems, WhoCalled& who, RemoteFleet& remote,
                       WakingDevice* waking) {
  FleetUsers users{line, console, outputs, problems, who, remote};
  NodeListScreen list(
      [&remote](const NodeListView& view, std::int64_t) { return fleet_list(remote, view); },
      console, ListHints{});
  bool callers_shown = false;
  const auto show_callers = [&] {
    const std::int64_t now = console.clock_seconds();
    console.show_page(
        draw_callers_page(who.view(remote.fleet(), now, CallerHistory::recent_kept), now),
        page_top_row);
  };
  // The broker's news, taken and shown at once; the status file follows.
  const auto take_news = [&]() -> bool {
    std::vector<Event> events;
    std::vector<std::string> told;
    const std::int64_t now = console.clock_seconds();
    const bool changed = remote.take_news(now, events, told);
    problems.add(told);
    users.take(events);
    if (!changed) return false;
    if (callers_shown)
      show_callers();
    else
      list.draw();
    return true;
  };

  draw_screen(console);
  list.show();
  const auto wake_for_news = [&] {
    if (!waking) return;
    waking->wake_on(remote.wake_fd(), [&]() -> std::optional<std::chrono::milliseconds> {
      if (take_news()) {
        console.show();
        users.update_status(console.clock_seconds());
      }
      return std::nullopt;
    });
  };
  wake_for_news();

  // A key for the view: any key takes the last-callers page away; l shows
  // it; the list's keys scroll and filter; q asks the question.
  const auto ends_view = [&](const Keystroke& key) {
    if (callers_shown) {
      callers_shown = false;
      list.draw();
      return false;
    }
    if (key.ch == callers_key) {
      callers_shown = true;
      show_callers();
      return false;
    }
    if (list.take_key(key) || key.ch != 'q') return false;
    if (waking) waking->wake_on(-1, {});
    const auto a_pass = [&] {
      take_news();
      users.update_status(console.clock_seconds());
    };
    const bool yes = list.confirm_quit([&] { wait_for_answer(console, a_pass); });
    wake_for_news();
    return yes;
  };
  bool quit = false;
  const std::function<bool()> keys_at_once = [&] {
    return take_keys_waiting(console, ends_view, quit);
  };
  // A key waiting when a pass would begin is taken as any other key, as on
  // a board's list; a lost terminal ends the view.
  const auto ends_before_pass = [&] {
    if (terminal_signals::stop_signal() != 0 || console.terminal_lost()) return true;
    return console.key_waiting() && (!keys_at_once() || quit);
  };
  while (!ends_before_pass()) {
    take_news();
    list.draw(true);
    turn_spinner(console, keys_at_once);
    if (quit || terminal_signals::stop_signal() != 0 || console.terminal_lost()) break;
    draw_clock(console);
    users.update_status(console.clock_seconds());
    if (console.key_waiting() && !console.terminal_lost() && ends_view(console.read_keystroke()))
      break;
  }
  const std::int64_t now = console.clock_seconds();
  if (waking) waking->wake_on(-1, {});
  const std::vector<Event> events = remote.stop(now);
  if (outputs && !events.empty())
    problems.add(outputs->deliver(events, EventOutputs::Clock::now()));
  if (outputs) problems.tell_each(outputs->take_hook_failures());
  who.note_counts(event_counts(outputs, problems));
  problems.add(who.stop(events, now));
  return console.finish(0);
}
