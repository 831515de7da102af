#include "app/monitor.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

#include "app/board_setup.h"
#include "app/broker_setup.h"
#include "app/callers_page.h"
#include "app/node_list_screen.h"
#include "config/ascii_case.h"
#include "config/decimal.h"
#include "config/node_limit.h"
#include "config/read_config.h"
#include "layout/list_map.h"
#include "layout/screen_map.h"
#include "nodes/board.h"
#include "nodes/board_watch.h"
#include "nodes/minutes_left.h"
#include "nodes/panel.h"
#include "nodes/scan.h"
#include "outputs/caller_bell.h"
#include "screen/draw_screen.h"
#include "screen/spinner_clock.h"
#include "sessions/session_tracker.h"
#include "terminal/terminal_signals.h"

namespace {

// After the reasons it cannot go on, waits for a key and ends.
int refuse(Console& console, int status) {
  console.getch();
  return console.finish(status);
}

}  // namespace

void wait_for_answer(Console& console, const std::function<void()>& a_pass) {
  constexpr unsigned slice_ms = 50;
  constexpr unsigned slices_a_pass = 2000 / slice_ms;
  for (unsigned slice = 1;
       !console.key_waiting() && terminal_signals::stop_signal() == 0 && !console.terminal_lost();
       ++slice) {
    console.delay(slice_ms);
    if (slice % slices_a_pass == 0) a_pass();
  }
}

bool take_keys_waiting(Console& console, const std::function<bool(const Keystroke&)>& ends,
                       bool& quit) {
  while (console.key_waiting() && !console.terminal_lost()) {
    const Keystroke key = console.read_keystroke();
    if (key.ch < 0) return false;
    if (ends(key)) {
      quit = true;
      return false;
    }
  }
  return true;
}

namespace {

// Asks whether to quit; true unless the answer is N.
bool confirm_quit(Console& console, const std::function<void()>& a_pass) {
  console.window(confirm_window.left, confirm_window.top, confirm_window.right,
                 confirm_window.bottom);
  console.textcolor(quit_colour);
  console.textbackground(quit_background);
  console.cprintf("%s\r", quit_question);
  wait_for_answer(console, a_pass);
  const int answer = console.getch();
  const int choice = answer < 0 ? 0 : ascii_upper(answer & 0xFF);
  if (choice != 'N') return true;
  console.textbackground(quit_cleared_background);
  console.clreol();
  console.window(1, 1, screen_columns, screen_rows);
  return false;
}

// A pass in two halves. First what it sees: the states and the callers,
// which its events are made of. The door files are read with the
// semaphores, so that the events (and the bell) come as soon as the pass has
// seen them, not after the spinner's two seconds (scan_board).
//
// Then what it shows: the labels and the panels together, so that a node's
// label and its panel reach the terminal in the same frame, then the signs
// of life; cut short when the terminal is lost or a stop is asked for.
void draw_the_nodes(Board& board, Console& console) {
  draw_status_labels(board, console);
  draw_panels(board, console);
}

// The nodes drawn again only when what they show may have changed since
// they were last drawn: the board's nodes, or the minute their countdowns
// count. Anything else drawn over them (the quit question) forgets it.
class NodesDrawn {
 public:
  void draw(Board& board, Console& console) {
    const Drawn now{board.changes, epoch_minute(console.clock_seconds())};
    if (drawn_ == now) return;
    draw_the_nodes(board, console);
    drawn_ = now;
  }
  void forget() { drawn_.reset(); }

 private:
  struct Drawn {
    std::uint64_t changes;
    std::int64_t minute;
    bool operator==(const Drawn&) const = default;
  };
  std::optional<Drawn> drawn_;
};

// With on_key, keys are taken as soon as they come (the node list's).
void show_the_board(Board& board, Console& console, NodesDrawn& nodes,
                    const std::function<bool()>& on_key) {
  nodes.draw(board, console);
  turn_spinner(console, on_key);
  if (console.terminal_lost() || terminal_signals::stop_signal() != 0) return;
  draw_clock(console);
}

// Where the events of the passes go: the bell, the outputs asked for, and
// who called (the history, the caller log and the status file).
struct EventUsers {
  const CommandLine& line;
  Console& console;
  EventOutputs* outputs;
  EventProblems& problems;
  WhoCalled& who;
  const Board& board;
  BrokerPublisher* broker;

  // A pass's events.
  void take(const std::vector<Event>& events) {
    deliver(events);
    publish_events(broker, events);
    tell(who.take_events(events));
  }
  // The nodes for the broker and the status file, every pass (for its
  // heartbeat), once the pass has been shown: a sync of the disk never
  // holds up the screen.
  void update_status(std::int64_t now) {
    publish_nodes(broker, board, who, now, problems);
    note_counts();
    tell(who.update_status(board, now));
  }
  // The stop's.
  void stop(const std::vector<Event>& events, std::int64_t now) {
    deliver(events);
    publish_stop(broker, events, who, problems);
    note_counts();
    tell(who.stop(events, now));
  }

 private:
  void deliver(const std::vector<Event>& events) {
    if (line.bell) ring_for_new_callers(events, console);
    if (outputs && !events.empty()) tell(outputs->deliver(events, EventOutputs::Clock::now()));
  }
  void tell(const std::vector<std::string>& why) { problems.add(why); }
  void note_counts() {
    if (outputs) problems.tell_each(outputs->take_hook_failures());
    who.note_counts(event_counts(outputs, problems));
  }
};

// The last-callers page, drawn anew for now and shown in front of the
// screen below the title bar.
void show_callers_page(Console& console, const WhoCalled& who, const Board& board) {
  const std::int64_t now = console.clock_seconds();
  console.show_page(draw_callers_page(who.view(board, now, CallerHistory::recent_kept), now),
                    page_top_row);
}

enum class KeyThen { go_on, ask_quit };

// What the passes read and who takes their events: a pass, and a look in
// the middle of one when the watch tells of a change.
struct MonitorPasses {
  Board& board;
  Console& console;
  EventUsers& users;
  NodeListScreen& list;
  bool callers_shown = false;  // the last-callers page is in front
  SessionTracker sessions;
  NodesDrawn nodes_drawn{};
  // The board's changes the last session pass saw, once there was one.
  std::optional<std::uint64_t> passed{};

  // A pass while the quit question waits: what it reads goes to the outputs
  // and the status file, and nothing is drawn.
  void read_while_asking() {
    scan_changes(board, DirectoryWatch::Clock::now());
    users.take(session_pass());
    users.update_status(console.clock_seconds());
  }

  // The events of what the pass read. A pass that found every node as the
  // last one did has none, and the tracker need not go over the nodes.
  std::vector<Event> session_pass() {
    if (passed == board.changes) return {};
    passed = board.changes;
    std::vector<Event> events = sessions.pass(seen_by_pass(board), console.clock_seconds());
    list.take_pass();
    return events;
  }

  // Reads what changed, and hands its events on.
  void read() {
    scan_changes(board, DirectoryWatch::Clock::now());
    users.take(session_pass());
    // The page in front, while shown, follows the pass; the screen under it
    // does too.
    if (callers_shown)
      show_callers_page(console, users.who, board);
    else
      list.draw_for_pass();
  }

  // A key read after a pass, or (on the list) as soon as it comes. Any key
  // takes the last-callers page away, and the monitor shows as it is now;
  // the others do as their hints say, q by the caller's question.
  KeyThen take_key(const Keystroke& key) {
    nodes_drawn.forget();
    if (callers_shown) {
      callers_shown = false;
      if (list.shown())
        list.draw();
      else
        console.hide_page();
    } else if (key.ch == callers_key) {
      callers_shown = true;
      show_callers_page(console, users.who, board);
    } else if (key.ch == list_key && board.nodes <= panel_nodes) {
      if (list.shown())
        list.hide();
      else
        list.show();
    } else if (!(list.shown() && list.take_key(key)) && key.ch == 'q') {
      return KeyThen::ask_quit;
    }
    return KeyThen::go_on;
  }

  // Called in the spinner's pauses when the watch has news: once it has
  // settled, the nodes that changed are read and shown, and the status file
  // follows; the spinner and the clock wait for their pass.
  std::optional<std::chrono::milliseconds> on_news() {
    const DirectoryWatch::Clock::time_point now = DirectoryWatch::Clock::now();
    board.told->read_news(now);
    const std::optional<DirectoryWatch::Clock::duration> left = board.told->until_settled(now);
    if (!left) return std::nullopt;  // nothing the board reads
    if (*left > DirectoryWatch::Clock::duration::zero())
      return std::chrono::ceil<std::chrono::milliseconds>(*left);
    read();
    nodes_drawn.draw(board, console);
    console.show();
    users.update_status(console.clock_seconds());
    return std::nullopt;
  }
};

}  // namespace

// The board the monitor watches; or, after it has said why there is none,
// the status the program ends with.
std::variant<Board, int> monitor_board(const CommandLine& line, Console& console) {
  std::string why;
  const std::optional<BoardSetup> setup = board_setup(line, why);
  if (setup && !setup->semaphores()) {
    if (std::optional<Board> board = open_source_board(*setup, line, why)) return std::move(*board);
  }
  if (!setup || !setup->semaphores()) {
    console.print_message("\n" + why + "\n");
    console.print_message("Press ANY key to exit!\n");
    return refuse(console, 1);
  }
  const std::string& dir = setup->dir;
  if (!line.has_count) {
    console.print_message("You MUST enter a number of nodes parameter....");
    console.print_message("\nPress ANY key to exit!\n");
    return refuse(console, 1);
  }
  const int nodes = decimal_low16(line.count.c_str());
  // Past the four nodes every sysop.cfg names, the count is held against
  // the nodes this one names; up to four it is checked before sysop.cfg is
  // looked for.
  std::optional<std::variant<Config, ConfigError>> config;
  if (nodes > panel_nodes) {
    config = read_config(line.door_names, dir);
    const int limit = node_limit(*config);
    if (nodes > limit) {
      console.print_message(too_many_nodes_message(limit));
      console.print_message("Press ANY key to exit!");
      return refuse(console, 1);
    }
  }
  if (nodes == 0) {
    console.print_message("\nZero NODES is the same as exit!!\n");
    console.print_message("Just making sure I am awake??\n");
    console.print_message("Press ANY key to continue!\n");
    return refuse(console, 0);
  }

  if (!config) config = read_config(line.door_names, dir);
  if (const ConfigError* error = std::get_if<ConfigError>(&*config)) {
    for (const char* text : config_error_lines(*error)) console.print_message(text);
    return refuse(console, 1);
  }
  Board board = make_board(std::get<Config>(std::move(*config)), nodes, door_file_choice(line));
  if (line.board) {
    board.source_kind = "semaphores";
    board.source_dir = dir;
  }
  return board;
}

int run_monitor(const CommandLine& line, Console& console, EventOutputs* outputs,
                EventProblems& problems, WhoCalled& who, BrokerPublisher* broker,
                WakingDevice* waking) {
  std::variant<Board, int> made = monitor_board(line, console);
  if (const int* status = std::get_if<int>(&made)) return *status;
  Board board = std::get<Board>(std::move(made));
  DirectoryWatch::Options watching;
  watching.poll_only = line.poll;
  watch_board(board, std::move(watching));
  EventUsers users{line, console, outputs, problems, who, board, broker};
  NodeListScreen list(board, console);
  MonitorPasses passes{board, console, users, list, false, {}, {}, {}};

  draw_screen(console);
  board.background = console.screen().cells();
  console.gotoxy(key_hint_at.x, key_hint_at.y);
  console.textcolor(key_hint_colour);
  console.cprintf("%s", key_hint_text);
  console.gotoxy(callers_hint_at.x, callers_hint_at.y);
  console.cprintf("%s", callers_hint_text);

  const auto wake_for_news = [&] {
    if (waking) waking->wake_on(board.told->fd(), [&passes] { return passes.on_news(); });
  };
  wake_for_news();
  // A board of more nodes than there are panels is shown on the list.
  if (board.nodes > panel_nodes) list.show();
  // The quit question, on the list or on the panels' screen; true to quit.
  const auto quit_asked = [&] {
    // News is read by the question's passes, not drawn over it.
    if (waking) waking->wake_on(-1, {});
    const auto a_pass = [&] { passes.read_while_asking(); };
    const bool yes = list.shown() ? list.confirm_quit([&] { wait_for_answer(console, a_pass); })
                                  : confirm_quit(console, a_pass);
    wake_for_news();
    passes.nodes_drawn.forget();
    return yes;
  };
  const auto ends_monitor = [&](const Keystroke& key) {
    return passes.take_key(key) == KeyThen::ask_quit && quit_asked();
  };
  bool quit = false;
  // On the list, the keys waiting are taken at once.
  const std::function<bool()> keys_at_once = [&] {
    return take_keys_waiting(console, ends_monitor, quit);
  };
  // On the panels a key still waiting when a pass would begin ends the
  // program, as it always did; on the list it is taken as any other key, so
  // that keys typed quickly (v then a, or a run of arrows) only scroll. A
  // terminal that is lost ends it on either.
  const auto ends_before_pass = [&] {
    if (terminal_signals::stop_signal() != 0 || console.terminal_lost()) return true;
    if (!console.key_waiting()) return false;
    return !list.shown() || !keys_at_once();
  };
  while (!ends_before_pass()) {
    passes.read();
    show_the_board(board, console, passes.nodes_drawn, list.shown() ? keys_at_once : nullptr);
    if (quit || terminal_signals::stop_signal() != 0) break;
    users.update_status(console.clock_seconds());
    if (console.key_waiting() && !console.terminal_lost() && ends_monitor(console.read_keystroke()))
      break;
  }
  // The sessions still open end with the monitor, however it ends.
  const std::int64_t now = console.clock_seconds();
  if (waking) waking->wake_on(-1, {});
  users.stop(passes.sessions.stop(now), now);
  return console.finish(0);
}
