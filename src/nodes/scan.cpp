#include "nodes/scan.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <ctime>
#include <optional>
#include <string>

#include "boards/door_formats.h"
#include "layout/screen_map.h"
#include "watch/file_system_kind.h"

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

// A board with a source of its own: one look at its files gives every
// node's state, word and caller.
void read_source(Board& board) {
  BoardLook look = board.source->look(board.nodes);
  board.source_warnings = std::move(look.warnings);
  for (int node = 1; node <= board.nodes; ++node) {
    NodeWatch& w = board.watch(node);
    const std::size_t index = static_cast<std::size_t>(node - 1);
    const BoardNode seen = index < look.nodes.size() ? look.nodes[index] : BoardNode{};
    if (w.state != seen.state || w.word != seen.word || w.caller != seen.caller ||
        !w.caller_from_fields)
      ++board.changes;
    w.state = seen.state;
    w.word = seen.word;
    w.caller = seen.caller;
    w.caller_from_fields = true;
    w.door_read = {};
    if (w.state != NodeState::in_use || !w.caller) w.latch.set = false;
  }
}

void read_state(Board& board, int node) {
  NodeWatch& w = board.watch(node);
  const std::optional<NodeState> before = w.state;
  w.state = semaphore_state(board.lookup, board.files_of(node));
  if (w.state != before) ++board.changes;
  // A board goes from in use to ready between callers: the next caller's
  // minutes must be taken afresh.
  if (w.state != NodeState::in_use) w.latch.set = false;
}

void read_states(Board& board) {
  if (board.source) {
    read_source(board);
    return;
  }
  board.lookup.new_pass();
  for (int node = 1; node <= board.nodes; ++node) read_state(board, node);
}

namespace {

// A change time at least this far before a read: any change after the read
// gives another one, on a file system whose times are to the second or
// finer (FAT's two seconds are not taken).
constexpr std::time_t settled_seconds = 3;

DoorFileStamp stamp_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The stamp of a door file opened under its own name, when it may be known
// again by it: read began (by the system's clock) long enough after its
// last change, on a file system that keeps its own change times.
std::optional<DoorFileStamp> stamp_for_knowing_again(const TextFile& file,
                                                     const timespec& read_began) {
  struct stat st {};
  struct statfs fs {};
  if (::fstat(file.descriptor(), &st) != 0 || ::fstatfs(file.descriptor(), &fs) != 0)
    return std::nullopt;
  if (!change_times_are_ours(static_cast<long>(fs.f_type))) return std::nullopt;
  if (st.st_ctim.tv_sec > read_began.tv_sec - settled_seconds) return std::nullopt;
  return stamp_of(st);
}

DoorFileOutcome read_dorinfo(Board& board, int node) {
  const NodeFiles& files = board.files_of(node);
  DoorFileOutcome outcome;
  timespec began{};
  clock_gettime(CLOCK_REALTIME, &began);
  bool as_written = false;
  TextFile file = board.lookup.open(files.door_file, door_file_read_limit, &as_written);
  std::optional<DoorFileStamp> stamp;
  if (file.is_open() && as_written) stamp = stamp_for_knowing_again(file, began);
  if (!file.is_open() && files.by_node != files.door_file) {
    outcome.by_node = true;
    file = board.lookup.open(files.by_node, door_file_read_limit);
    stamp.reset();
  }
  if (!file.is_open()) {
    outcome.how = DoorFileRead::absent;
    return outcome;
  }
  DoorFileLines lines = read_door_lines(file);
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
    text_in_pc_characters(lines, board.door_choice.charset);
    board.watch(node).door_file = lines;
    board.watch(node).door_stamp = stamp;
  }
  return outcome;
}

// The node's DORINFO, read whole under its own name last time, stands there
// as it was read: known again by one stat, its lines and caller stay.
bool door_file_as_read(const Board& board, int node) {
  const NodeWatch& w = board.watch(node);
  if (!w.door_stamp || w.door_read.how != DoorFileRead::read || w.door_read.format ||
      w.door_read.by_node || w.state != NodeState::in_use || !w.caller)
    return false;
  struct stat st {};
  if (::stat(board.files_of(node).door_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  return stamp_of(st) == *w.door_stamp;
}

// One of the other door files: read whole, it names the node's caller.
DoorFileOutcome read_other_door_file(Board& board, int node, DoorFormat format) {
  const DoorFormatInfo* info = nullptr;
  for (const DoorFormatInfo& f : door_formats())
    if (f.format == format) info = &f;
  DoorFileOutcome outcome;
  const std::string path = other_door_file(board.files_of(node), info->file_name);
  TextFile file = board.lookup.open(path, door_file_read_limit);
  if (!file.is_open()) {
    outcome.how = DoorFileRead::absent;
    return outcome;
  }
  outcome.format = format;
  outcome.path = board.lookup.find(path).path;
  std::string bytes;
  for (int c; (c = file.get()) >= 0;) bytes += static_cast<char>(c);
  if (file.read_error() != 0) {
    outcome.how = DoorFileRead::failed;
    outcome.error = file.read_error();
    return outcome;
  }
  DoorFileCaller read = caller_from_door_file(format, bytes, board.door_choice.charset);
  outcome.lines = static_cast<int>(read.lines);
  if (!read.caller) {
    outcome.how = DoorFileRead::incomplete;
    return outcome;
  }
  outcome.how = DoorFileRead::read;
  NodeWatch& w = board.watch(node);
  w.caller = std::move(read.caller);
  w.caller_from_fields = true;
  return outcome;
}

}  // namespace

DoorFileOutcome read_door_file(Board& board, int node) {
  const DoorFileChoice& choice = board.door_choice;
  board.watch(node).caller_from_fields = false;
  if (choice.named && choice.format) return read_other_door_file(board, node, *choice.format);
  const DoorFileOutcome dorinfo = read_dorinfo(board, node);
  if (dorinfo.how != DoorFileRead::absent || choice.named) return dorinfo;
  // No DORINFO: the first of the other door files the node's directory holds.
  for (const DoorFormatInfo& f : door_formats()) {
    const DoorFileOutcome other = read_other_door_file(board, node, f.format);
    if (other.how != DoorFileRead::absent) return other;
  }
  return dorinfo;
}

namespace {

void read_caller_anew(NodeWatch& w, Board& board, int node) {
  w.caller.reset();
  w.door_read = {};
  w.door_stamp.reset();
  if (w.state != NodeState::in_use) return;
  w.door_read = read_door_file(board, node);
  if (w.door_read.how == DoorFileRead::read && !w.door_read.format)
    w.caller = caller_of(w.door_file);
}

}  // namespace

void read_caller(Board& board, int node) {
  if (door_file_as_read(board, node)) return;
  NodeWatch& w = board.watch(node);
  const std::optional<CallerRecord> caller = std::move(w.caller);
  const DoorFileLines lines = w.door_file;
  const bool from_fields = w.caller_from_fields;
  read_caller_anew(w, board, node);
  if (w.caller != caller || !(w.door_file == lines) || w.caller_from_fields != from_fields)
    ++board.changes;
}

void read_callers(Board& board) {
  if (board.source) return;  // read with the states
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
