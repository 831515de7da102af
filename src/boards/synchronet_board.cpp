// Synchronet: who is on each node, from the board's own node file and user
// base, as Synchronet 3.20 and later keep them.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_file.h"
#include "boards/board_kinds.h"
#include "boards/board_text.h"
#include "boards/node_records.h"

namespace {

// ctrl/node.dab: one node_t a node, node 1 first (src/sbbs3/nodedefs.h,
// "Node information kept in node.dab"; SIZEOF_NODE_T 15, "Must ==
// sizeof(node_t)"), packed, little-endian:
//   uchar status, errors, action; ushort useron, connection, misc, aux;
//   ulong extaux.
constexpr std::size_t node_record = 15;
constexpr std::size_t status_at = 0;
constexpr std::size_t useron_at = 3;
// node.dab is sized for the board's nodes; Synchronet has at most 250
// (MAX_NODES, src/sbbs3/sbbsdefs.h).
constexpr std::size_t node_dab_limit = 250 * node_record;

// The node statuses, in the order of nodedefs.h's enum (NODE_WFC first),
// with NODE_LOGOUT, the eleventh, as exec/load/nodedefs.js numbers it (10)
// and src/sbbs3/getnode.cpp shows it. A caller is named only once logged on.
struct Status {
  NodeState state;
  const char* word;
  bool names_caller;
};
constexpr std::array<Status, 11> statuses{{
    {NodeState::ready, "waiting for call", false},  // NODE_WFC
    {NodeState::in_use, "logon", false},            // NODE_LOGON: at the logon prompt
    {NodeState::in_use, "new user", false},         // NODE_NEWUSER: applying
    {NodeState::in_use, "in use", true},            // NODE_INUSE
    {NodeState::in_use, "quiet", true},             // NODE_QUIET: in use, quiet mode
    {NodeState::off_hook, "offline", false},        // NODE_OFFLINE
    {NodeState::off_hook, "networking", false},     // NODE_NETTING
    {NodeState::off_hook, "event waiting", false},  // NODE_EVENT_WAITING: for all nodes
    {NodeState::off_hook, "event running", false},  // NODE_EVENT_RUNNING
    {NodeState::off_hook, "event limbo", false},    // NODE_EVENT_LIMBO: another node's event
    {NodeState::in_use, "logout", true},            // NODE_LOGOUT: logging out
}};

// data/user/name.dat: LEN_ALIAS (25, sbbsdefs.h) characters a user, padded
// with ETX, then CR LF: "LEN_ALIAS + 2" a record (src/sbbs3/userdat.c,
// username() and putusername(); USER_INDEX_RECORD_LEN in userdat.h). User 1
// first; an empty name is a deleted user.
constexpr std::size_t alias_length = 25;
constexpr std::size_t name_record = alias_length + 2;
constexpr char etx = 3;

// data/user/user.tab (3.20 and later): USER_RECORD_LINE_LEN (1000) bytes a
// user, the last a line feed (src/sbbs3/userdat.h), its fields separated by
// tabs in the order of enum user_field (src/sbbs3/userfields.h, to which new
// fields are only ever added at the end): USER_LOCATION is the tenth,
// USER_LEVEL the fiftieth.
constexpr std::size_t user_tab_record = 1000;
constexpr std::size_t location_field = 9;
constexpr std::size_t level_field = 49;

std::vector<std::string_view> tab_fields(std::string_view record) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = record.find('\t', at);
    fields.push_back(record.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  return fields;
}

class SynchronetBoard : public BoardSource {
 public:
  explicit SynchronetBoard(const std::string& dir)
      : ctrl_(board_path(dir, "ctrl")),
        user_dir_(board_path(dir, "data/user")),
        node_dab_(board_path(ctrl_, "node.dab")),
        name_dat_(board_path(user_dir_, "name.dat")),
        user_tab_(board_path(user_dir_, "user.tab")) {}

  int board_nodes() override {
    const std::int64_t size = regular_file_size(node_dab_);
    return size < 0 ? 0 : static_cast<int>(size / static_cast<std::int64_t>(node_record));
  }

  std::vector<std::string> directories() const override { return {ctrl_, user_dir_}; }

  BoardLook look(int nodes) override {
    return look_at_node_records({node_dab_, node_record, 0, node_dab_limit, true}, nodes, last_,
                                [this](int node, std::string_view record, SeenNode& last,
                                       std::vector<std::string>& warnings) {
                                  return node_of(node, record, last, warnings);
                                });
  }

 private:
  BoardNode node_of(int node, std::string_view record, SeenNode& last,
                    std::vector<std::string>& warnings) {
    const unsigned status = static_cast<unsigned char>(record[status_at]);
    const unsigned user = little_u16(record, useron_at);
    const std::string which = "node " + std::to_string(node) + ": ";
    BoardNode seen;
    if (status >= statuses.size()) {
      warnings.push_back(which + "node.dab holds status " + std::to_string(status) +
                         ", which Synchronet does not write");
      seen.word = "status " + std::to_string(status);
      last = SeenNode{seen, 0};
      return seen;
    }
    seen.state = statuses[status].state;
    seen.word = statuses[status].word;
    if (statuses[status].names_caller && user >= 1) {
      bool changing = false;
      seen.caller = caller_of(which, user, warnings, changing);
      // A name caught changing is the last one read for the same user.
      if (changing && last.user == user) seen.caller = last.node.caller;
    }
    last = SeenNode{seen, seen.caller ? user : 0};
    return seen;
  }

  std::optional<BoardCaller> caller_of(const std::string& which, unsigned user,
                                       std::vector<std::string>& warnings, bool& changing) {
    const FileBytes name =
        read_file_range(name_dat_, std::uint64_t{user - 1} * name_record, alias_length);
    if (name.outcome != ReadOutcome::read) {
      changing = name.outcome == ReadOutcome::unsettled;
      warnings.push_back(which + user_read_problem(name_dat_, user, name));
      return std::nullopt;
    }
    BoardCaller caller;
    caller.first_name = fixed_string(name.bytes, 0, alias_length, etx);
    if (caller.first_name.empty()) {
      warnings.push_back(which + "user " + std::to_string(user) + " has no name in " + name_dat_);
      return std::nullopt;
    }
    const FileBytes account =
        read_file_range(user_tab_, std::uint64_t{user - 1} * user_tab_record, user_tab_record);
    if (account.outcome == ReadOutcome::read) {
      const std::vector<std::string_view> fields = tab_fields(account.bytes);
      if (fields.size() > level_field) {
        caller.location = std::string(fields[location_field]);
        caller.security_level = decimal_number(fields[level_field]);
      }
    } else {
      warnings.push_back(which + user_read_problem(user_tab_, user, account) +
                         "; location and level unknown");
    }
    return caller;
  }

  std::string ctrl_;
  std::string user_dir_;
  std::string node_dab_;
  std::string name_dat_;
  std::string user_tab_;
  std::vector<SeenNode> last_;
};

}  // namespace

bool recognise_synchronet(const std::string& dir, std::string& why) {
  if (regular_file_size(board_path(dir, "ctrl/node.dab")) < 0) return false;
  why = "it holds ctrl/node.dab, Synchronet's node file";
  return true;
}

std::unique_ptr<BoardSource> open_synchronet(const std::string& dir, std::string& why) {
  if (!recognise_synchronet(dir, why)) {
    why = "there is no ctrl/node.dab in " + dir;
    return nullptr;
  }
  return std::make_unique<SynchronetBoard>(dir);
}
