#pragma once
// The board the command line names: --board=KIND:DIR, --board=DIR (its kind
// recognised from what DIR holds), or, without --board, the semaphore board
// of sysop.cfg in the current directory, as always.

#include <optional>
#include <string>

#include "app/command_line.h"
#include "boards/board_kinds.h"
#include "nodes/board.h"

struct BoardSetup {
  const BoardKind* kind = nullptr;  // the semaphore board's entry when no --board
  std::string dir;                  // "" for the current directory
  std::string recognised;           // why DIR was taken for its kind, when only DIR was given
  bool semaphores() const { return !kind || !kind->open; }
};

// What --board says; nothing, with why set to one line for the sysop, when
// it names no board nodewatch can read.
std::optional<BoardSetup> board_setup(const CommandLine& line, std::string& why);

// How a semaphore board's nodes name their callers, from --door-file and
// --door-charset.
DoorFileChoice door_file_choice(const CommandLine& line);

// A board with a source of its own (setup.kind has one), opened, with as
// many nodes as the board's files say, NODES (when given) holding it to
// fewer; nothing, with why set, when it cannot be opened or its files do not
// say how many nodes it has and NODES does not either.
std::optional<Board> open_source_board(const BoardSetup& setup, const CommandLine& line,
                                       std::string& why);
