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

// A value of config/bbs.ini as Magicka's ini handler (src/main.c) takes it:
// "Name = value" in a [section], section and name in any case.
std::optional<std::string> ini_value(const std::string& dir, std::string_view section,
                                     std::string_view name) {
  const FileBytes ini = read_whole_file(board_path(dir, "config/bbs.ini"), 1 << 20);
  if (ini.outcome != ReadOutcome::read) return std::nullopt;
  const TextLines text = text_lines(ini.bytes);
  std::string in;
  for (const std::string& raw : text.lines) {
    const std::string_view line = trimmed(raw);
    if (!line.empty() && line.front() == '[') {
      in = ascii_lower(std::string(line.substr(1, line.find(']') - 1)));
      continue;
    }
    const std::size_t eq = line.find('=');
    if (in != section || eq == std::string_view::npos) continue;
    if (ascii_lower(std::string(trimmed(line.substr(0, eq)))) != name) continue;
    return std::string(trimmed(line.substr(eq + 1)));
  }
  return std::nullopt;
}

// "Nodes" in [main]: the nodes the board gives out.
int configured_nodes(const std::string& dir) {
  const std::optional<std::string> value = ini_value(dir, "main", "nodes");
  const std::optional<int> n = value ? decimal_number(*value) : std::nullopt;
  return n && *n > 0 ? *n : 0;
}

// "BBS Path" in [paths], where the nodeinuse files are: taken when it names
// a directory, else the board's own directory (a board moved, or its paths
// given relative to where Magicka starts).
std::string nodes_directory(const std::string& dir) {
  std::string path = ini_value(dir, "paths", "bbs path").value_or("");
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return !path.empty() && path.front() == '/' && is_directory(path) ? path : dir;
}

class MagickaBoard : public BoardSource {
 public:
  explicit MagickaBoard(const std::string& dir)
      : nodes_(configured_nodes(dir)), nodes_dir_(nodes_directory(dir)) {}

  int board_nodes() override { return nodes_; }

  std::vector<std::string> directories() const override { return {nodes_dir_}; }

  BoardLook look(int nodes) override {
    BoardLook look;
    last_.resize(static_cast<std::size_t>(nodes));
    for (int node = 1; node <= nodes; ++node) {
      BoardNode& last = last_[static_cast<std::size_t>(node - 1)];
      const std::string path = board_path(nodes_dir_, "nodeinuse." + std::to_string(node));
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
  int nodes_;
  std::string nodes_dir_;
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
