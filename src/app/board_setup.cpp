/*
 * Turns --board, the door file options and NODES into a board to watch, or into one line saying
 * why not. A BoardSetup is settled first: an explicit kind wins, a bare directory is recognised
 * from what it holds, and no --board means the semaphore kind with an empty directory. For a setup
 * whose kind has an open function, open_source_board then opens the source and settles the node
 * count. Failures fill why and return nullopt; nothing is printed here.
 */
#include "app/board_setup.h"

#include <algorithm>

#include "boards/board_file.h"
#include "config/decimal.h"

std::optional<BoardSetup> board_setup(const CommandLine& line, std::string& why) {
  BoardSetup setup;
  setup.kind = board_kind_named("semaphores");
  if (!line.board) return setup;
  const std::string& value = *line.board;
  // Only the first colon can end a kind. "/srv/a:b" has a slash before it, so the whole value is
  // tried as a directory, as is "a:b" when a directory of that name exists.
  const std::size_t colon = value.find(':');
  if (colon != std::string::npos) {
    const std::string kind_name = value.substr(0, colon);
    if (const BoardKind* kind = board_kind_named(kind_name)) {
      setup.kind = kind;
      setup.dir = value.substr(colon + 1);
      if (setup.dir.empty()) {
        why = "--board=" + kind_name + ": needs the board's directory after the ':'";
        return std::nullopt;
      }
      if (!is_directory(setup.dir)) {
        why = "--board=" + value + ": " + setup.dir + " is not a directory";
        return std::nullopt;
      }
      return setup;
    }
    // A name before the colon that is no kind, and no directory either.
    if (kind_name.find('/') == std::string::npos && !is_directory(value)) {
      why = "--board: '" + kind_name + "' is not a kind of board (" + board_kind_names() +
            "), and " + value + " is not a directory";
      return std::nullopt;
    }
  }
  setup.dir = value;
  if (!is_directory(setup.dir)) {
    why = "--board=" + value + ": " + value + " is not a directory";
    return std::nullopt;
  }
  const std::optional<RecognisedBoard> found = recognise_board(setup.dir);
  if (!found) {
    why = "--board=" + value + ": " + value + " holds none of the boards nodewatch reads (" +
          board_kind_names() + "); name its kind with --board=KIND:" + value;
    return std::nullopt;
  }
  setup.kind = found->kind;
  setup.recognised = found->why;
  return setup;
}

DoorFileChoice door_file_choice(const CommandLine& line) {
  DoorFileChoice choice;
  choice.charset = line.door_charset;
  if (line.door_file) {
    // Set even if the name has no format entry; format then keeps its default.
    choice.named = true;
    if (const DoorFormatInfo* f = door_format_named(*line.door_file)) choice.format = f->format;
  }
  return choice;
}

std::optional<Board> open_source_board(const BoardSetup& setup, const CommandLine& line,
                                       std::string& why) {
  std::string opened_why;
  // Needs setup.semaphores() to be false, since kind and its open function are used unchecked.
  std::shared_ptr<BoardSource> source = setup.kind->open(setup.dir, opened_why);
  if (!source) {
    why = std::string("--board=") + setup.kind->name + ":" + setup.dir + ": " + opened_why;
    return std::nullopt;
  }
  const int board_nodes = std::min(source->board_nodes(), max_nodes);
  int nodes = board_nodes;
  if (line.has_count) {
    const int given = decimal_low16(line.count.c_str());
    if (given < 1 || given > max_nodes) {
      why = "NODES is 1 to " + std::to_string(max_nodes) + ", not '" + line.count + "'";
      return std::nullopt;
    }
    // NODES can lower the board's own count but not raise it: 8 given for a board of 4 leaves 4. A
    // board count of 0 means unknown, and the 8 stands.
    nodes = board_nodes > 0 ? std::min(given, board_nodes) : given;
  } else if (board_nodes == 0) {
    why = std::string("the ") + setup.kind->name + " board in " + setup.dir +
          " does not say how many nodes it has: give NODES";
    return std::nullopt;
  }
  return make_source_board(std::move(source), setup.kind->name, setup.dir, nodes);
}
