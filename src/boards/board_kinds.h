#pragma once
// The kinds of board nodewatch reads, in one table that --board, the
// recognition of a board's directory, --check and --help all read.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "boards/board_source.h"

struct BoardKind {
  const char* name;     // as --board=KIND:DIR takes it
  const char* summary;  // what it reads, for --help and --check
  // Whether dir holds this kind of board: sets why to what shows it.
  bool (*recognise)(const std::string& dir, std::string& why);
  // A source reading the board in dir; nullptr, with why set, when there can
  // be none. The semaphore board has no entry here: it is read by the scan.
  std::unique_ptr<BoardSource> (*open)(const std::string& dir, std::string& why);
};

std::span<const BoardKind> board_kinds();
const BoardKind* board_kind_named(std::string_view name);

struct RecognisedBoard {
  const BoardKind* kind;
  std::string why;
};
// The first kind that recognises dir; nothing when none does.
std::optional<RecognisedBoard> recognise_board(const std::string& dir);

// "a, b, c or d": the kinds' names, for messages.
std::string board_kind_names();

// The kinds' own recognisers and sources, one file each.
bool recognise_semaphores(const std::string& dir, std::string& why);
bool recognise_synchronet(const std::string& dir, std::string& why);
std::unique_ptr<BoardSource> open_synchronet(const std::string& dir, std::string& why);
bool recognise_wwiv(const std::string& dir, std::string& why);
std::unique_ptr<BoardSource> open_wwiv(const std::string& dir, std::string& why);
bool recognise_magicka(const std::string& dir, std::string& why);
std::unique_ptr<BoardSource> open_magicka(const std::string& dir, std::string& why);
bool recognise_gamesrv(const std::string& dir, std::string& why);
std::unique_ptr<BoardSource> open_gamesrv(const std::string& dir, std::string& why);
bool recognise_mystic(const std::string& dir, std::string& why);
std::unique_ptr<BoardSource> open_mystic(const std::string& dir, std::string& why);

// dir joined with name by '/'.
std::string board_path(const std::string& dir, std::string_view name);
