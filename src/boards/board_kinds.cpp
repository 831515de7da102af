/*
 * Keeps the board kinds in one constant table and searches it by name or by trying each kind's
 * recogniser on a directory. A recogniser only tests the directory; the opener in the same row
 * builds the source that is then asked about nodes. The pointers handed out lead into the table
 * itself, so they stay valid while the program runs.
 */
#include "boards/board_kinds.h"

#include <array>

#include "boards/board_file.h"

namespace {

// The semaphores must stay in row 0, which recognise_board tries last. Among the other rows, the
// earlier one wins when a directory matches two.
constexpr std::array<BoardKind, 6> kinds{{
    {"semaphores",
     "raready.N/rabusy.N semaphores and a door file per node, as sysop.cfg names them",
     recognise_semaphores, nullptr},
    {"synchronet", "Synchronet: ctrl/node.dab, data/user/name.dat and data/user/user.tab",
     recognise_synchronet, open_synchronet},
    {"wwiv", "WWIV 5: config.dat, then instance.dat and user.lst in its data directory",
     recognise_wwiv, open_wwiv},
    {"magicka", "Magicka: config/bbs.ini, then nodeinuse.N in its BBS Path", recognise_magicka,
     open_magicka},
    {"gamesrv", "GameSrv: whoisonline.txt", recognise_gamesrv, open_gamesrv},
    {"mystic", "Mystic 1.10: mystic.dat, then chatN.dat in its data path", recognise_mystic,
     open_mystic},
}};

}  // namespace

std::span<const BoardKind> board_kinds() { return kinds; }

const BoardKind* board_kind_named(std::string_view name) {
  for (const BoardKind& kind : kinds)
    if (name == kind.name) return &kind;
  return nullptr;
}

std::optional<RecognisedBoard> recognise_board(const std::string& dir) {
  // The board kinds before the semaphores: a board directory may hold a
  // sysop.cfg of nodewatch's own beside the board's files.
  for (std::size_t i = 1; i <= kinds.size(); ++i) {
    // With six kinds, i runs from 1 to 6 and the index goes 1, 2, 3, 4, 5, 0.
    const BoardKind& kind = kinds[i % kinds.size()];
    std::string why;
    if (kind.recognise(dir, why)) return RecognisedBoard{&kind, why};
  }
  return std::nullopt;
}

std::string board_kind_names() {
  std::string names;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) names += i + 1 == kinds.size() ? " or " : ", ";
    names += kinds[i].name;
  }
  return names;
}

std::string board_path(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  // A dir already ending in a slash gets no second one.
  return dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

bool recognise_semaphores(const std::string& dir, std::string& why) {
  if (regular_file_size(board_path(dir, "sysop.cfg")) < 0) return false;
  why = "it holds sysop.cfg, which names the semaphores and door files";
  return true;
}
