// GameSrv: who is on each node, from the who's-online file it rewrites.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_file.h"
#include "boards/board_kinds.h"
#include "boards/board_text.h"

namespace {

// whoisonline.txt in GameSrv's own directory, rewritten in place whenever a
// node changes (GameSrv/Classes/NodeManager.cs, UpdateWhoIsOnlineFile; DLL/
// NodeManager.cs in older trees): the header line
// "Node,RemoteIP,User,Status", then one line a node from the first to the
// last, each ended by a line feed (AppendLine):
//   node TAB remote IP TAB alias TAB status
// A free node is "N<TAB><TAB><TAB>Waiting for caller". The alias is empty
// until the caller has logged in (ClientThread.Alias). The text is .NET's,
// UTF-8. Nothing of the caller's location, level or time is in it.
constexpr std::string_view header = "Node,RemoteIP,User,Status";
constexpr std::string_view free_status = "Waiting for caller";
constexpr std::size_t file_limit = 256 * 1024;
constexpr int most_nodes = 1000;

struct Parsed {
  bool whole = false;
  std::map<int, BoardNode> nodes;
};

// The file read whole: the header first, every line ended, every line four
// fields; anything less is a file GameSrv is still writing.
Parsed parse(std::string_view bytes) {
  Parsed parsed;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const TextLines text = text_lines(bytes);
  if (text.lines.empty() || text.complete != text.lines.size() || text.lines[0] != header)
    return parsed;
  for (std::size_t i = 1; i < text.lines.size(); ++i) {
    std::vector<std::string_view> fields;
    std::string_view rest = text.lines[i];
    for (std::size_t tab; (tab = rest.find('\t')) != std::string_view::npos;) {
      fields.push_back(rest.substr(0, tab));
      rest.remove_prefix(tab + 1);
    }
    fields.push_back(rest);
    if (fields.size() != 4) return parsed;
    const std::optional<int> node = decimal_number(fields[0]);
    if (!node || *node < 1 || *node > most_nodes) return parsed;
    BoardNode seen;
    const std::string alias = pc_text(trimmed(fields[2]), TextCharset::utf8);
    seen.word = pc_text(trimmed(fields[3]), TextCharset::utf8);
    if (alias.empty() && fields[3] == free_status) {
      seen.state = NodeState::ready;
    } else {
      seen.state = NodeState::in_use;
      if (!alias.empty())
        seen.caller = BoardCaller{alias, "", std::nullopt, std::nullopt, std::nullopt};
    }
    parsed.nodes[*node] = std::move(seen);
  }
  parsed.whole = true;
  return parsed;
}

class GameSrvBoard : public BoardSource {
 public:
  explicit GameSrvBoard(const std::string& dir)
      : dir_(dir), file_(board_path(dir, "whoisonline.txt")) {}

  int board_nodes() override {
    const FileBytes file = read_whole_file(file_, file_limit);
    const Parsed parsed = parse(file.bytes);
    return parsed.nodes.empty() ? 0 : parsed.nodes.rbegin()->first;
  }

  std::vector<std::string> directories() const override { return {dir_}; }

  BoardLook look(int nodes) override {
    BoardLook look;
    const FileBytes file = read_whole_file(file_, file_limit);
    Parsed parsed;
    if (file.outcome == ReadOutcome::read) parsed = parse(file.bytes);
    if (parsed.whole) {
      last_ = std::move(parsed.nodes);
    } else if (file.outcome == ReadOutcome::read || file.outcome == ReadOutcome::unsettled) {
      look.warnings.push_back(file_ + " was not whole when read; the last whole read is shown");
    } else {
      look.warnings.push_back(read_problem(file_, file) + "; every node shows off-hook");
      last_.clear();
    }
    for (int node = 1; node <= nodes; ++node) {
      const auto it = last_.find(node);
      look.nodes.push_back(it == last_.end() ? BoardNode{} : it->second);
    }
    return look;
  }

 private:
  std::string dir_;
  std::string file_;
  std::map<int, BoardNode> last_;
};

}  // namespace

bool recognise_gamesrv(const std::string& dir, std::string& why) {
  const FileBytes file = read_whole_file(board_path(dir, "whoisonline.txt"), header.size() + 3);
  const std::string_view start = file.bytes;
  if (file.outcome != ReadOutcome::read ||
      (start.substr(0, header.size()) != header && start.substr(3, header.size()) != header))
    return false;
  why = "it holds whoisonline.txt, GameSrv's list of its nodes";
  return true;
}

std::unique_ptr<BoardSource> open_gamesrv(const std::string& dir, std::string& why) {
  if (!recognise_gamesrv(dir, why)) {
    why = "there is no GameSrv whoisonline.txt in " + dir;
    return nullptr;
  }
  return std::make_unique<GameSrvBoard>(dir);
}
