// Magicka: who is on each node, from the files the board keeps for the
// nodes it has given out.

#include <memory>
#include <string>
#include <vector>

#include "boards/board_file.h"
#include "boards/board_kinds.h"
#include "boards/board_text.h"
#include "config/ascii_case.h"

namespace {

// nodeinuse.N in the BBS path, as src/bbs.c (runbbs_real) writes it: made
// when a connection takes node N, holding "UNKNOWN" until the caller has
// logged in, then their login name, without a line feed; removed when the
// caller leaves (exit_bbs, disconnect). No file: the node is free. The name
// is all it holds: nothing of the caller's location, level or time.
constexpr std::string_view placeholder = "UNKNOWN";
constexpr std::size_t name_limit = 256;  // Magicka reads it back with fgets into 256

// config/bbs.ini: "Nodes = N" in [main] (the ini handler in src/main.c).
int configured_nodes(const std::string& dir) {
  const FileBytes ini = read_whole_file(board_path(dir, "config/bbs.ini"), 1 << 20);
  if (ini.outcome != ReadOutcome::read) return 0;
  const TextLines text = text_lines(ini.bytes);
  std::string section;
  for (const std::string& raw : text.lines) {
    const std::string_view line = trimmed(raw);
    if (!line.empty() && line.front() == '[') {
      section = ascii_lower(std::string(line.substr(1, line.find(']') - 1)));
      continue;
    }
    const std::size_t eq = line.find('=');
    if (section != "main" || eq == std::string_view::npos) continue;
    if (ascii_lower(std::string(trimmed(line.substr(0, eq)))) != "nodes") continue;
    const std::optional<int> n = decimal_number(line.substr(eq + 1));
    return n && *n > 0 ? *n : 0;
  }
  return 0;
}

class MagickaBoard : public BoardSource {
 public:
  explicit MagickaBoard(const std::string& dir) : dir_(dir) {}

  int board_nodes() override { return configured_nodes(dir_); }

  std::vector<std::string> directories() const override { return {dir_}; }

  BoardLook look(int nodes) override {
    BoardLook look;
    last_.resize(static_cast<std::size_t>(nodes));
    for (int node = 1; node <= nodes; ++node) {
      BoardNode& last = last_[static_cast<std::size_t>(node - 1)];
      const std::string path = board_path(dir_, "nodeinuse." + std::to_string(node));
      const FileBytes file = read_whole_file(path, name_limit);
      BoardNode seen;
      if (file.outcome == ReadOutcome::missing) {
        seen.state = NodeState::ready;
        seen.word = "waiting for call";
      } else if (file.outcome != ReadOutcome::read) {
        look.warnings.push_back(
            "node " + std::to_string(node) + ": " + read_problem(path, file) +
            (file.outcome == ReadOutcome::unsettled ? "; the last whole read is shown" : ""));
        seen = file.outcome == ReadOutcome::unsettled ? last : BoardNode{};
      } else {
        seen.state = NodeState::in_use;
        const TextLines text = text_lines(file.bytes);
        const std::string first_line(text.lines.empty() ? "" : trimmed(text.lines.front()));
        if (first_line.empty() || first_line == placeholder) {
          // Before the login: a caller on the line, not yet known.
          seen.word = "logon";
        } else {
          seen.word = "in use";
          seen.caller = BoardCaller{first_line, "", std::nullopt, std::nullopt, std::nullopt};
        }
      }
      last = seen;
      look.nodes.push_back(seen);
    }
    return look;
  }

 private:
  std::string dir_;
  std::vector<BoardNode> last_;
};

}  // namespace

bool recognise_magicka(const std::string& dir, std::string& why) {
  if (regular_file_size(board_path(dir, "config/bbs.ini")) < 0) return false;
  why = "it holds config/bbs.ini, Magicka's configuration";
  return true;
}

std::unique_ptr<BoardSource> open_magicka(const std::string& dir, std::string& why) {
  if (!recognise_magicka(dir, why)) {
    why = "there is no config/bbs.ini in " + dir;
    return nullptr;
  }
  return std::make_unique<MagickaBoard>(dir);
}
