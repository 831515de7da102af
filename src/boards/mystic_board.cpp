// Mystic 1.10: who is on each node, from the record each node keeps of its
// user.

#include <memory>
#include <string>
#include <vector>

#include "boards/board_file.h"
#include "boards/board_kinds.h"
#include "boards/board_text.h"

namespace {

// The layouts are Mystic BBS 1.10's (mystic/records.pas, "1.10 A14", with
// {$PACKRECORDS 1}); Pascal's String[n] is a length byte then n bytes.
//
// mystic.dat: RecConfig, whose DataPath (String[80]) follows DataChanged
// (String[8]), SystemCalls and UserIdxPos (LongInt each) and SystemPath
// (String[80]): at byte 9 + 4 + 4 + 81 = 98.
constexpr std::size_t datapath_at = 9 + 4 + 4 + 81;
constexpr std::size_t path_capacity = 80;
// Its inetTNNodes (Byte), the telnet nodes, is the board's node count:
// Mystic itself gives a caller the first free node of chat1.dat to chatN.dat
// for N up to it (mystic.pas, CalculateNodeNumber). The fields
// before it are all of fixed size, 4,413 bytes, and the whole RecConfig,
// Reserved[846] last, is 5,282. Other versions add and move fields, so the
// count is read only from a mystic.dat of 1.10's size.
constexpr std::size_t tn_nodes_at = 4413;
constexpr std::size_t config_record = 5282;

// chatN.dat in the data path, one ChatRec ("CHATx.DAT is created upon
// startup, where X is the node number being loaded"), erased when the node
// ends (mystic/mystic.pas, FileErase of 'chat' + NodeNum + '.dat'):
//   Active Boolean (1), Name String[30] (31), Action String[40] (41),
//   Location String[30] (31), Gender Char, Age Byte, Baud String[6] (7),
//   Invisible, Available, InChat Boolean, Room Byte: 117 bytes.
constexpr std::size_t active_at = 0;
constexpr std::size_t name_at = 1;
constexpr std::size_t name_capacity = 30;
constexpr std::size_t action_at = name_at + 1 + name_capacity;
constexpr std::size_t action_capacity = 40;
constexpr std::size_t location_at = action_at + 1 + action_capacity;
constexpr std::size_t location_capacity = 30;
constexpr std::size_t chat_record = location_at + 1 + location_capacity + 1 + 1 + 7 + 1 + 1 + 1 + 1;
static_assert(chat_record == 117, "ChatRec is 117 bytes packed");

std::string data_path(const std::string& dir) {
  const FileBytes config =
      read_file_range(board_path(dir, "mystic.dat"), datapath_at, 1 + path_capacity);
  std::string path =
      config.outcome == ReadOutcome::read ? pascal_string(config.bytes, 0, path_capacity) : "";
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  // A data path that is not there (a board moved, or set up on Windows) is
  // taken to be data/ in the board's own directory.
  if (path.empty() || path.front() != '/' || !is_directory(path)) return board_path(dir, "data");
  return path;
}

class MysticBoard : public BoardSource {
 public:
  explicit MysticBoard(const std::string& dir)
      : config_(board_path(dir, "mystic.dat")), data_(data_path(dir)) {}

  // 0, for NODES to give it, from a mystic.dat of another version's size.
  int board_nodes() override {
    if (regular_file_size(config_) != static_cast<std::int64_t>(config_record)) return 0;
    const FileBytes nodes = read_file_range(config_, tn_nodes_at, 1);
    return nodes.outcome == ReadOutcome::read ? static_cast<unsigned char>(nodes.bytes[0]) : 0;
  }

  std::vector<std::string> directories() const override { return {data_}; }

  BoardLook look(int nodes) override {
    BoardLook look;
    last_.resize(static_cast<std::size_t>(nodes));
    for (int node = 1; node <= nodes; ++node) {
      BoardNode& last = last_[static_cast<std::size_t>(node - 1)];
      const std::string path = board_path(data_, "chat" + std::to_string(node) + ".dat");
      const FileBytes file = read_file_range(path, 0, chat_record);
      BoardNode seen;
      if (file.outcome == ReadOutcome::missing) {
        seen.state = NodeState::ready;
        seen.word = "waiting for call";
      } else if (file.outcome != ReadOutcome::read) {
        look.warnings.push_back("node " + std::to_string(node) + ": " + read_problem(path, file) +
                                (file.outcome == ReadOutcome::unsettled
                                     ? "; the last whole read is shown"
                                     : "; no caller is shown"));
        if (file.outcome == ReadOutcome::unsettled) seen = last;
        if (file.outcome == ReadOutcome::short_file) seen.state = NodeState::in_use;
      } else {
        seen.state = NodeState::in_use;
        const std::string_view record = file.bytes;
        seen.word = std::string(trimmed(pascal_string(record, action_at, action_capacity)));
        const std::string name(trimmed(pascal_string(record, name_at, name_capacity)));
        if (record[active_at] != 0 && !name.empty()) {
          seen.caller = BoardCaller{
              name, "", std::string(trimmed(pascal_string(record, location_at, location_capacity))),
              std::nullopt, std::nullopt};
        } else if (seen.word.empty()) {
          seen.word = "logon";
        }
      }
      last = seen;
      look.nodes.push_back(seen);
    }
    return look;
  }

 private:
  std::string config_;
  std::string data_;
  std::vector<BoardNode> last_;
};

}  // namespace

bool recognise_mystic(const std::string& dir, std::string& why) {
  if (regular_file_size(board_path(dir, "mystic.dat")) < 0) return false;
  why = "it holds mystic.dat, Mystic's configuration";
  return true;
}

std::unique_ptr<BoardSource> open_mystic(const std::string& dir, std::string& why) {
  if (!recognise_mystic(dir, why)) {
    why = "there is no mystic.dat in " + dir;
    return nullptr;
  }
  return std::make_unique<MysticBoard>(dir);
}
