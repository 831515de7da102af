// WWIV 5: who is on each node, from the board's instance file and user file.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_file.h"
#include "boards/board_kinds.h"
#include "boards/board_text.h"
#include "boards/node_records.h"

namespace {

// config.dat: one configrec (sdk/vardec.h, static_assert(sizeof(configrec)
// == 6228)), packed. Its header starts "WWIV" and a NUL in 5.2 and later
// (configrec_header_t); the data directory is datadir[81] at byte 204, after
// the header (21), systempw (21), msgsdir (81) and gfilesdir (81).
constexpr std::size_t configrec_size = 6228;
constexpr std::size_t datadir_at = 21 + 21 + 81 + 81;
constexpr std::size_t datadir_width = 81;

// instance.dat in the data directory: one instancerec a node (sdk/vardec.h,
// static_assert(sizeof(instancerec) == 100)), packed, little-endian:
//   int16 number, user; uint16 flags, loc, subloc; daten_t last_update;
//   uint16 modem_speed; daten_t inst_started; uint8 extra[80].
// Record 0 is unused: record N is node N, and the file is as long as the
// highest node that has run.
constexpr std::size_t instance_record = 100;
constexpr std::size_t user_at = 2;
constexpr std::size_t flags_at = 4;
constexpr std::size_t loc_at = 6;
constexpr std::size_t instance_limit = 1000 * instance_record;

// INST_FLAGS_ONLINE (sdk/instance.h): a user is on. WWIV never clears the
// user number when the user leaves, so without this flag it names the last
// caller, not a caller.
constexpr unsigned flag_online = 0x0001;

// The locations of sdk/instance.h (INST_LOC_*), with the board's own words
// for those a sysop sees most; the rest read "in use".
constexpr unsigned loc_down = 0;
constexpr unsigned loc_wfc = 65535;
struct Location {
  unsigned loc;
  const char* word;
  bool off_hook;  // the node is busy with the board's own work, not a caller
};
constexpr std::array<Location, 25> locations{{
    {1, "starting", true},        // INST_LOC_INIT
    {2, "e-mail", false},         // INST_LOC_EMAIL
    {3, "main menu", false},      // INST_LOC_MAIN
    {4, "transfers", false},      // INST_LOC_XFER
    {5, "door", false},           // INST_LOC_CHAINS
    {6, "networking", true},      // INST_LOC_NET
    {7, "g-files", false},        // INST_LOC_GFILES
    {8, "beginning day", true},   // INST_LOC_BEGINDAY
    {9, "event", true},           // INST_LOC_EVENT
    {10, "chat", false},          // INST_LOC_CHAT
    {11, "chat", false},          // INST_LOC_CHAT2
    {12, "chat room", false},     // INST_LOC_CHATROOM
    {13, "logon", false},         // INST_LOC_LOGON
    {14, "logoff", false},        // INST_LOC_LOGOFF
    {15, "editor", false},        // INST_LOC_FSED
    {26, "voting", false},        // INST_LOC_VOTE
    {28, "auto-message", false},  // INST_LOC_AMSG
    {29, "subs", false},          // INST_LOC_SUBS
    {37, "feedback", false},      // INST_LOC_FEEDBACK
    {39, "posting", false},       // INST_LOC_POST
    {40, "new user", false},      // INST_LOC_NEWUSER
    {41, "reading mail", false},  // INST_LOC_RMAIL
    {42, "downloading", false},   // INST_LOC_DOWNLOAD
    {43, "uploading", false},     // INST_LOC_UPLOAD
    {48, "logon", false},         // INST_LOC_GETUSER: at the logon prompt
}};

// user.lst in the data directory: one userrec a user (sdk/vardec.h,
// static_assert(sizeof(userrec) == 1024)), packed; record 0 unused. Strings
// end with a NUL (then spaces): name[31] at 0 (the handle), city[31] at
// 116, state[3] at 147; inact at 576 (inact_deleted 0x01); sl at 584.
constexpr std::size_t user_record = 1024;
constexpr std::size_t user_name_at = 0;
constexpr std::size_t name_width = 31;
constexpr std::size_t city_at = 116;
constexpr std::size_t city_width = 31;
constexpr std::size_t state_at = 147;
constexpr std::size_t state_width = 3;
constexpr std::size_t inact_at = 576;
constexpr unsigned inact_deleted = 0x01;
constexpr std::size_t sl_at = 584;

// config.json's "num_instances": the nodes the board is set up for, which
// instance.dat only shows once each has run. WWIV writes the file itself, a
// key and its number on one line; that line is all that is looked for.
int configured_instances(const std::string& dir) {
  const FileBytes json = read_whole_file(board_path(dir, "config.json"), 1 << 20);
  if (json.outcome != ReadOutcome::read) return 0;
  const std::string_view text = json.bytes;
  const std::string_view key = "\"num_instances\"";
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return 0;
  std::string_view rest = trimmed(text.substr(at + key.size()));
  if (rest.empty() || rest.front() != ':') return 0;
  const std::optional<int> n = decimal_number(rest.substr(1, 16));
  return n && *n > 0 && *n <= 1000 ? *n : 0;
}

std::string data_directory(const std::string& dir) {
  const FileBytes config = read_file_range(board_path(dir, "config.dat"), 0, configrec_size);
  std::string datadir = config.outcome == ReadOutcome::read
                            ? fixed_string(config.bytes, datadir_at, datadir_width)
                            : std::string();
  if (datadir.empty()) datadir = "data";
  return datadir.front() == '/' ? datadir : board_path(dir, datadir);
}

class WwivBoard : public BoardSource {
 public:
  explicit WwivBoard(const std::string& dir)
      : dir_(dir),
        data_(data_directory(dir)),
        instance_dat_(board_path(data_, "instance.dat")),
        user_lst_(board_path(data_, "user.lst")) {}

  int board_nodes() override {
    const std::int64_t size = regular_file_size(instance_dat_);
    const int run = size < static_cast<std::int64_t>(instance_record)
                        ? 0
                        : static_cast<int>(size / static_cast<std::int64_t>(instance_record)) - 1;
    return std::max(run, configured_instances(dir_));
  }

  std::vector<std::string> directories() const override { return {data_}; }

  // Record 0 is unused; a node that has never run has no record yet, and
  // is not answering.
  BoardLook look(int nodes) override {
    return look_at_node_records({instance_dat_, instance_record, 1, instance_limit, false}, nodes,
                                last_,
                                [this](int node, std::string_view record, SeenNode& last,
                                       std::vector<std::string>& warnings) {
                                  return node_of(node, record, last, warnings);
                                });
  }

 private:
  BoardNode node_of(int node, std::string_view record, SeenNode& last,
                    std::vector<std::string>& warnings) {
    const unsigned user = little_u16(record, user_at);
    const unsigned flags = little_u16(record, flags_at);
    const unsigned loc = little_u16(record, loc_at);
    BoardNode seen;
    if (loc == loc_wfc) {
      seen.state = NodeState::ready;
      seen.word = "waiting for call";
    } else if (loc == loc_down && !(flags & flag_online)) {
      seen.word = "down";
    } else {
      seen.state = NodeState::in_use;
      seen.word = "in use";
      bool off_hook = false;
      for (const Location& l : locations)
        if (l.loc == loc) {
          seen.word = l.word;
          off_hook = l.off_hook;
        }
      if (flags & flag_online && user >= 1) {
        bool changing = false;
        seen.caller = caller_of(node, user, warnings, changing);
        if (changing && last.user == user) seen.caller = last.node.caller;
      } else if (off_hook) {
        seen.state = NodeState::off_hook;
      }
    }
    last = SeenNode{seen, seen.caller ? user : 0};
    return seen;
  }

  std::optional<BoardCaller> caller_of(int node, unsigned user, std::vector<std::string>& warnings,
                                       bool& changing) {
    const std::string which = "node " + std::to_string(node) + ": ";
    const FileBytes rec =
        read_file_range(user_lst_, std::uint64_t{user} * user_record, user_record);
    if (rec.outcome != ReadOutcome::read) {
      changing = rec.outcome == ReadOutcome::unsettled;
      warnings.push_back(which + user_read_problem(user_lst_, user, rec));
      return std::nullopt;
    }
    if (static_cast<unsigned char>(rec.bytes[inact_at]) & inact_deleted) {
      warnings.push_back(which + "user " + std::to_string(user) + " is deleted in " + user_lst_);
      return std::nullopt;
    }
    BoardCaller caller;
    caller.first_name = std::string(trimmed(fixed_string(rec.bytes, user_name_at, name_width)));
    if (caller.first_name.empty()) {
      warnings.push_back(which + "user " + std::to_string(user) + " has no name in " + user_lst_);
      return std::nullopt;
    }
    const std::string city(trimmed(fixed_string(rec.bytes, city_at, city_width)));
    const std::string state(trimmed(fixed_string(rec.bytes, state_at, state_width)));
    caller.location = city.empty() || state.empty() ? city + state : city + ", " + state;
    caller.security_level = static_cast<unsigned char>(rec.bytes[sl_at]);
    return caller;
  }

  std::string dir_;
  std::string data_;
  std::string instance_dat_;
  std::string user_lst_;
  std::vector<SeenNode> last_;
};

}  // namespace

bool recognise_wwiv(const std::string& dir, std::string& why) {
  const FileBytes header = read_file_range(board_path(dir, "config.dat"), 0, 5);
  if (header.outcome != ReadOutcome::read || header.bytes != std::string_view("WWIV\0", 5))
    return false;
  why = "it holds config.dat, WWIV's configuration";
  return true;
}

std::unique_ptr<BoardSource> open_wwiv(const std::string& dir, std::string& why) {
  if (!recognise_wwiv(dir, why)) {
    why = "there is no WWIV config.dat in " + dir;
    return nullptr;
  }
  return std::make_unique<WwivBoard>(dir);
}
