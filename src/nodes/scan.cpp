#include "nodes/scan.h"

#include "layout/screen_map.h"

namespace {

// Door files are a few hundred bytes; a runaway one is read no further.
constexpr std::size_t door_file_read_limit = 64 * 1024;

void draw_label(Console& console, int node, const StatusLabel& label) {
  const ScreenPos at = places_of(node).label;
  console.gotoxy(at.x, at.y);
  console.textcolor(label.colour);
  console.textbackground(label.background);
  console.cprintf("%s", label.text);
}

}  // namespace

NodeState semaphore_state(FileLookup& lookup, const NodeFiles& files) {
  const bool ready = lookup.present(files.ready);
  const bool busy = lookup.present(files.busy);
  return busy ? NodeState::in_use : ready ? NodeState::ready : NodeState::off_hook;
}

void read_state(Board& board, int node) {
  NodeWatch& w = board.watch(node);
  w.state = semaphore_state(board.lookup, board.files_of(node));
  // A board goes from in use to ready between callers: the next caller's
  // minutes must be taken afresh.
  if (w.state != NodeState::in_use) w.latch.set = false;
}

void read_states(Board& board) {
  board.lookup.new_pass();
  for (int node = 1; node <= board.nodes; ++node) read_state(board, node);
}

DoorFileOutcome read_door_file(Board& board, int node) {
  const NodeFiles& files = board.files_of(node);
  DoorFileOutcome outcome;
  TextFile file = board.lookup.open(files.door_file, door_file_read_limit);
  if (!file.is_open() && files.by_node != files.door_file) {
    outcome.by_node = true;
    file = board.lookup.open(files.by_node, door_file_read_limit);
  }
  if (!file.is_open()) {
    outcome.how = DoorFileRead::absent;
    return outcome;
  }
  const DoorFileLines lines = read_door_lines(file);
  if (file.read_error() != 0) {
    outcome.how = DoorFileRead::failed;
    outcome.error = file.read_error();
  } else if (!lines.complete()) {
    // A board rewriting the file for the next caller, caught halfway: its
    // first lines are the new caller's, the rest are not there yet.
    outcome.how = DoorFileRead::incomplete;
    outcome.lines = lines.lines_read;
  } else {
    outcome.how = DoorFileRead::read;
    board.watch(node).door_file = lines;
  }
  return outcome;
}

void read_caller(Board& board, int node) {
  NodeWatch& w = board.watch(node);
  w.caller.reset();
  w.door_read = {};
  if (w.state != NodeState::in_use) return;
  w.door_read = read_door_file(board, node);
  if (w.door_read.how == DoorFileRead::read) w.caller = caller_of(w.door_file);
}

void read_callers(Board& board) {
  for (int node = 1; node <= board.nodes; ++node) read_caller(board, node);
}

void draw_status_labels(const Board& board, Console& console) {
  // The nodes that are there first, then those off-hook; only a board of
  // as many nodes as there are panels has its labels.
  if (board.nodes > panel_nodes) return;
  for (int node = 1; node <= board.nodes; ++node) {
    const std::optional<NodeState> state = board.watch(node).state;
    if (state == NodeState::ready) draw_label(console, node, ready_label);
    if (state == NodeState::in_use) draw_label(console, node, in_use_label);
  }
  for (int node = 1; node <= board.nodes; ++node)
    if (board.watch(node).state == NodeState::off_hook) draw_label(console, node, off_hook_label);
}

void scan_board(Board& board) {
  read_states(board);
  read_callers(board);
}
