/*
 * Prints a report of what the monitor would read and how it understands it, then the warnings.
 * run_check opens the board, sets up its directory watch, and builds the text from section
 * functions that each return a string; a board with its own source and a semaphore board take
 * different sections. The nodes are scanned once, inside the section that lists them. Warnings
 * gather in one list while the later sections are built, and that list decides both the closing
 * lines and the exit status. Nothing is written until the whole text is ready.
 */
#include "app/check_mode.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/board_setup.h"
#include "app/broker_setup.h"
#include "app/outputs_check.h"
#include "app/plain_output.h"
#include "app/report_setup.h"
#include "app/setup_warnings.h"
#include "config/file_lookup.h"
#include "config/read_config.h"
#include "console/printable.h"
#include "nodes/board.h"
#include "nodes/board_watch.h"
#include "nodes/door_file.h"
#include "nodes/scan.h"

namespace {

// Index 0 is the semaphore directory, so node numbers and indexes agree from 1 on, while the line
// numbers shown are one higher.
std::string line_role(int k) { return k == 0 ? "semaphores" : "node " + std::to_string(k); }

// The lines of the semaphores and of nodes 1 to 4, as always, and of the
// nodes watched after them.
std::string directories_section(const Config& config, int nodes) {
  std::string out = "sysop.cfg\n";
  // The usual lines are shown even for a smaller board. A larger one shows one line per node plus
  // the semaphores' line, so 12 nodes need 13, and config.lines must hold that many.
  const int shown_lines = std::max(config_lines, 1 + nodes);
  for (int k = 0; k < shown_lines; ++k) {
    const ConfigLine& line = config.lines[static_cast<std::size_t>(k)];
    const std::string_view d = directory_of(line);
    std::string shown = path_text(d);
    // A missing line and an empty one both mean the current directory, but they are worded apart
    // so that the sysop can tell which it is.
    if (line.paths.empty())
      shown = "(no such line: the current directory)";
    else if (d.empty())
      shown = "(empty: the current directory)";
    std::string role = "  line " + std::to_string(k + 1) + ", " + line_role(k);
    role.resize(nodes >= 100 ? 26 : 22, ' ');
    out += role + shown + "\n";
  }
  // Past node 9 boards name their door files each their own way.
  if (nodes >= 10)
    out += std::string("  door files by node: ") + door_names_word(config.door_names) + " (" +
           door_file_of_node(10, config.door_names).name + " for node 10, " +
           path_text(door_file_of_node(11, config.door_names).name) +
           " for node 11; --door-names)\n";
  return out;
}

// One watched file: what it is for, its name as written, what is there.
struct FileRow {
  const char* what;
  // As configured; found.path may differ from it when a variant of the name was matched.
  std::string path;
  FoundFile found;
};

std::string state_text(const FileRow& row) {
  // Indexed by the value of FileState, so the words must stay in the order of that enum.
  static const char* const words[] = {"present", "absent", "not a regular file", "unreadable"};
  const char* word = words[static_cast<int>(row.found.state)];
  if (row.found.path == row.path) return word;
  // A variant lies in the same directory: its own name says enough.
  const std::size_t slash = row.path.rfind('/');
  // The position is worked out on the configured path and used on the found one. That holds
  // because both have the same directory part: "/bbs/A.TXT" found as "/bbs/a.txt" gives 5 for
  // either, and "found as a.txt" is shown.
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::string text = "found as " + path_text(std::string_view(row.found.path).substr(name_at));
  if (row.found.state != FileState::present) text += std::string(", ") + word;
  return text;
}

std::string caller_text(const DoorFileLines& lines) {
  // Reads the slots of the door file's lines directly, turning CP437 bytes into characters a
  // terminal can show. An empty last name or location is left out along with its separator.
  std::string text = cp437_glyphs(slot_line(lines, first_name_slot));
  const std::string_view last = slot_line(lines, last_name_slot);
  if (!last.empty()) text += " " + cp437_glyphs(last);
  const std::string_view location = slot_line(lines, location_slot);
  if (!location.empty()) text += ", " + cp437_glyphs(location);
  text += " (security level " + cp437_glyphs(slot_line(lines, security_slot)) + ", " +
          std::to_string(slot_number(lines, minutes_slot)) + " minutes left)";
  return text;
}

// A caller named field by field: by its board's own files, or by a door
// file other than DORINFO; what the board does not keep is said to be so.
std::string fields_caller_text(const CallerRecord& c) {
  std::string text = cp437_glyphs(caller_name(c));
  // Only a location that is missing altogether is reported as not kept. One that is kept but empty
  // adds nothing to the line.
  if (!c.location)
    text += ", location not kept";
  else if (!c.location->empty())
    text += ", " + cp437_glyphs(*c.location);
  text += " (security level " +
          (c.security_level ? std::to_string(*c.security_level) : std::string("not kept")) + ", " +
          (c.minutes_left ? std::to_string(*c.minutes_left) + " minutes left"
                          : std::string("minutes left not kept")) +
          ")";
  return text;
}

std::string node_heading(const NodeWatch& w, int node) {
  // Both callers scan the board first, so the state and word come from this look. The state
  // pointer is followed unchecked.
  std::string text = "\nnode " + std::to_string(node) + ": " + state_word(*w.state);
  if (!w.word.empty()) text += " (" + cp437_glyphs(w.word) + ")";
  return text + "\n";
}

// A board with a source of its own: what it is, where, and why it was taken
// for that kind; then, after one look, each node.
std::string board_section(const Board& board, const BoardSetup& setup) {
  std::string out =
      "board      " + std::string(setup.kind->name) + ", in " + path_text(board.source_dir) + "\n";
  if (!setup.recognised.empty()) out += "           recognised: " + setup.recognised + "\n";
  out += "           reads " + std::string(setup.kind->summary) + "\n";
  // Zero means that the board's files give no count, and the number shown is then the one from
  // NODES.
  const int from_board = board.source->board_nodes();
  out += "nodes      " + std::to_string(board.nodes) +
         (from_board > 0 ? ", of the " + std::to_string(from_board) + " its files name\n"
                         : ", as NODES gives (its files do not say)\n");
  return out;
}

std::string source_nodes_section(Board& board) {
  // Must precede the loop, which only reads what the scan left in each watch.
  scan_board(board);
  std::string out;
  for (int node = 1; node <= board.nodes; ++node) {
    const NodeWatch& w = board.watch(node);
    out += node_heading(w, node);
    if (w.caller) out += "  caller     " + fields_caller_text(*w.caller) + "\n";
  }
  return out;
}

std::string nodes_section(Board& board) {
  // Rows for all nodes are collected before any is printed, since the longest path among them sets
  // one column for the whole section.
  std::vector<std::vector<FileRow>> rows(static_cast<std::size_t>(board.nodes));
  std::size_t width = 0;
  for (int node = 1; node <= board.nodes; ++node) {
    const NodeFiles& files = board.files_of(node);
    auto& r = rows[static_cast<std::size_t>(node - 1)];
    r.push_back({"ready", files.ready, {}});
    r.push_back({"busy", files.busy, {}});
    r.push_back({"door file", files.door_file, {}});
    // Where a board names its door files by node; read only when there is
    // no dorinfo1.def.
    if (files.by_node != files.door_file) r.push_back({"  or", files.by_node, {}});
    for (FileRow& row : r) {
      row.found = board.lookup.find(row.path);
      // Measured in columns and not in bytes, as a path with other than ASCII characters can have
      // more bytes than columns.
      width = std::max(width, text_columns(path_text(row.path)));
    }
  }
  scan_board(board);
  std::string out;
  for (int node = 1; node <= board.nodes; ++node) {
    const NodeWatch& w = board.watch(node);
    out += node_heading(w, node);
    for (const FileRow& row : rows[static_cast<std::size_t>(node - 1)]) {
      std::string what = std::string("  ") + row.what;
      // Thirteen places, the same as the "  caller     " label below, so that paths and caller
      // start in one column.
      what.resize(13, ' ');
      const std::string path = path_text(row.path);
      out +=
          what + path + std::string(width + 2 - text_columns(path), ' ') + state_text(row) + "\n";
    }
    if (w.door_read.format) {
      std::string what = "  or";
      what.resize(13, ' ');
      const std::string path = path_text(w.door_read.path);
      // This path was not measured for width and may be longer. Without std::min the unsigned
      // subtraction would wrap to a huge count; with it, a path of 25 columns against a width of
      // 20 still gets 2 blanks.
      out += what + path + std::string(width + 2 - std::min(width, text_columns(path)), ' ') +
             "read (no DORINFO there)\n";
    }
    // A caller set from fields is printed from the record, which knows what is not kept; otherwise
    // the door file's own lines are used.
    if (w.caller)
      out += "  caller     " +
             (w.caller_from_fields ? fields_caller_text(*w.caller) : caller_text(w.door_file)) +
             "\n";
  }
  return out;
}

// Each directory the monitor reads, and whether it is told of changes
// there (inotify) or reads it every pass, and why.
std::string watching_section(const Board& board) {
  std::string out = "\nwatching\n";
  // With no watch set up, the heading stands alone.
  if (!board.told) return out;
  const std::vector<DirectoryStatus> dirs = board.told->directories();
  std::size_t width = 0;
  for (const DirectoryStatus& d : dirs) width = std::max(width, text_columns(path_text(d.path)));
  for (const DirectoryStatus& d : dirs) {
    const std::string path = path_text(d.path);
    out += "  " + path + std::string(width + 2 - text_columns(path), ' ') + describe(d) + "\n";
  }
  return out;
}

}  // namespace

int run_check(const CommandLine& line) {
  std::optional<Board> board = report_board(line, "--check", STDOUT_FILENO);
  if (!board) return 1;

  DirectoryWatch::Options watching;
  watching.poll_only = line.poll;
  // Comes before the sections are built, because watching_section lists the directories of this
  // watch. With --poll the watch is told to use polling only.
  watch_board(*board, std::move(watching));
  std::string why;
  const std::optional<BoardSetup> setup = board_setup(line, why);
  std::string out;
  if (board->source) {
    out = board_section(*board, *setup) + watching_section(*board) + source_nodes_section(*board);
  } else {
    // The board line appears only when --board was given; a plain run starts straight with
    // sysop.cfg.
    if (setup && line.board) {
      out = "board      semaphores, in " + path_text(board->source_dir) + "\n";
      if (!setup->recognised.empty()) out += "           recognised: " + setup->recognised + "\n";
    }
    out += directories_section(board->config, board->nodes) + watching_section(*board) +
           nodes_section(*board);
  }
  std::vector<std::string> found =
      setup_warnings(*board, config_lines_as_written(board->source_dir));
  // Both calls can add to found as well as return text, so the warnings are printed only after
  // them.
  out += broker_check_section(line, found) + outputs_check_section(line, found) + "\n";
  for (const std::string& w : found) out += "warning: " + w + "\n";
  if (found.empty()) out += "No warnings.\n";
  if (!write_stdout(out)) return 1;
  // Any warning gives status 1, the same as a board that could not be had or output that could not
  // be written, so a script can rely on 0 meaning no warnings.
  return found.empty() ? 0 : 1;
}
