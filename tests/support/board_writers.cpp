/*
 * Builds fixed-layout records as byte strings and puts them together into sample boards. Each
 * record function starts from a string of the full size or appends fields of fixed width, so
 * records can be joined with + and found again by position. write_sample_board picks the files for
 * a kind and sends them through write_bytes, which throws when a write fails. Calling it again on
 * the same directory with the other value of on moves node 2 between its two states.
 */
#include "tests/support/board_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace {

// Low byte first, whatever the host's byte order: 65535 becomes FF FF, 50 becomes 32 00. The
// string must already reach at + 1, since indexing does not grow it.
void put16(std::string& s, std::size_t at, int v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Text is cut to width - 1 so that the NUL always fits. Bytes after the NUL keep what they held,
// which wwiv_user relies on for its spaces.
void put_text(std::string& s, std::size_t at, std::string_view text, std::size_t width) {
  const std::size_t n = std::min(text.size(), width - 1);
  s.replace(at, n, text.substr(0, n));
  s[at + n] = '\0';
}

// A length byte, then exactly capacity bytes, zero-filled after the text. The result is capacity +
// 1 long whatever the text, so the fields appended after it keep their offsets.
std::string pascal(std::string_view text, std::size_t capacity) {
  std::string s(1 + capacity, '\0');
  const std::size_t n = std::min(text.size(), capacity);
  s[0] = static_cast<char>(n);
  s.replace(1, n, text.substr(0, n));
  return s;
}

}  // namespace

std::string synchronet_node(int status, int useron, int misc) {
  std::string s(15, '\0');
  s[0] = static_cast<char>(status);
  put16(s, 3, useron);
  put16(s, 5, 0xFFFF);  // telnet
  put16(s, 9, misc);
  return s;
}

std::string synchronet_name(std::string_view alias) {
  // Starting with 25 ETX bytes leaves the padding in place once the alias overwrites the front;
  // with CR LF a record is 27 bytes.
  std::string s(25, '\x03');
  s.replace(0, std::min<std::size_t>(alias.size(), 25), alias.substr(0, 25));
  return s + "\r\n";
}

std::string synchronet_user(int number, std::string_view alias, std::string_view location,
                            std::string_view level) {
  std::string fields[66];
  fields[0] = std::to_string(number);
  fields[1] = alias;
  fields[9] = location;
  fields[49] = level;
  std::string s;
  // Each field is followed by a tab, empty ones too, so a field's place is found by counting tabs.
  // User 1, "SYSOP", "Here", "90" takes 12 + 66 = 78 bytes, and the resize then pads to 999, or
  // cuts longer text, before the line feed.
  for (const std::string& f : fields) s += f + "\t";
  s.resize(999, '\t');
  return s + "\n";
}

std::string wwiv_config(std::string_view datadir) {
  std::string s(6228, '\0');
  // The explicit length 5 keeps the NUL in the view. Without it the view would hold four
  // characters, and replacing five bytes by four would shift everything after and leave the file a
  // byte short.
  s.replace(0, 5, std::string_view("WWIV\0", 5));
  put_text(s, 204, datadir, 81);
  return s;
}

std::string wwiv_instance(int number, int user, int flags, int loc) {
  std::string s(100, '\0');
  put16(s, 0, number);
  put16(s, 2, user);
  put16(s, 4, flags);
  put16(s, 6, loc);
  return s;
}

std::string wwiv_user(std::string_view name, std::string_view city, std::string_view state, int sl,
                      bool deleted) {
  std::string s(1024, '\0');
  // Strings end in a NUL, then spaces, as WWIV leaves them.
  const auto field = [&](std::size_t at, std::string_view text, std::size_t width) {
    // The spaces must go in before the text, as put_text writes no further than its NUL: an empty
    // state of width 3 ends as NUL, space, space.
    std::fill(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + width), ' ');
    put_text(s, at, text, width);
  };
  field(0, name, 31);
  field(116, city, 31);
  field(147, state, 3);
  s[576] = deleted ? 0x01 : 0x00;
  s[584] = static_cast<char>(sl);
  return s;
}

std::string mystic_config(std::string_view data_path, int telnet_nodes, std::size_t size) {
  // These 17 bytes put the first path at offset 17 and, each path taking 81 bytes, data_path at
  // 98. Both end at 179, so a smaller size would cut into them.
  std::string s(9 + 4 + 4, '\0');
  s += pascal("/mystic/", 80);
  s += pascal(data_path, 80);
  s.resize(size, '\0');
  // A size too small to reach this offset leaves the node count out rather than writing past the
  // end.
  if (size > 4413) s[4413] = static_cast<char>(telnet_nodes);  // inetTNNodes
  return s;
}

std::string mystic_chat(bool active, std::string_view name, std::string_view action,
                        std::string_view location) {
  // The parts add up to 1 + 31 + 41 + 31 + 1 + 1 + 7 + 4 = 117 bytes; changing a capacity moves
  // every field after it.
  std::string s(1, active ? '\x01' : '\0');
  s += pascal(name, 30);
  s += pascal(action, 40);
  s += pascal(location, 30);
  s += "M";
  s += '\x20';
  s += pascal("TELNET", 6);
  s += std::string(4, '\0');
  return s;
}

std::string gamesrv_line(int node, std::string_view ip, std::string_view alias,
                         std::string_view status) {
  return std::to_string(node) + "\t" + std::string(ip) + "\t" + std::string(alias) + "\t" +
         std::string(status) + "\r\n";
}

std::string gamesrv_header() { return "Node,RemoteIP,User,Status\r\n"; }

namespace {

// As the boards write their files: over the bytes already there, in place,
// never emptied first, so that a reader meets the old bytes or the new.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  // A short write counts as a failure. Cutting the length comes last and drops the tail of a
  // longer old file: node 2's line in whoisonline.txt is 31 bytes with the caller on and 24
  // without.
  const bool written =
      fd >= 0 &&
      ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
      ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  if (fd >= 0) ::close(fd);
  if (!written) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Each name here needs its branch in write_sample_board, which writes nothing and reports nothing
// for a kind it does not know.
std::vector<std::string> sample_board_kinds() {
  return {"synchronet", "wwiv", "magicka", "gamesrv", "mystic"};
}

void write_sample_board(std::string_view kind, const std::string& dir, bool on) {
  namespace fs = std::filesystem;
  const auto at = [&](const char* name) { return (fs::path(dir) / name).string(); };
  // JOSÉ in CP437 (É is 0x90) and in UTF-8.
  const std::string jose_cp437 = "JOS\x90";
  const std::string jose_utf8 = "JOS\xC3\x89";
  if (kind == "synchronet") {
    // The records carry no node number: the first is node 1. The user number 2 likewise points at
    // the second record of name.dat and user.tab.
    write_bytes(at("ctrl/node.dab"), synchronet_node(0, 0) +
                                         synchronet_node(on ? 3 : 0, on ? 2 : 0) +
                                         synchronet_node(1, 0) + synchronet_node(5, 0));
    write_bytes(at("data/user/name.dat"), synchronet_name("SYSOP") + synchronet_name(jose_cp437));
    write_bytes(at("data/user/user.tab"), synchronet_user(1, "SYSOP", "Here", "90") +
                                              synchronet_user(2, jose_cp437, "Lima, Peru", "50"));
  } else if (kind == "wwiv") {
    write_bytes(at("config.dat"), wwiv_config("data"));
    // The user number stays behind when the caller has gone, the online
    // flag cleared: WWIV never clears it.
    write_bytes(at("data/instance.dat"), wwiv_instance(0, 0, 0, 0) + wwiv_instance(1, 0, 0, 65535) +
                                             wwiv_instance(2, 2, on ? 1 : 0, on ? 3 : 65535) +
                                             wwiv_instance(3, 0, 0, 48) +
                                             wwiv_instance(4, 0, 0, 0));
    // Record 0 is a blank in both WWIV files, so that a number times the record size is its
    // offset: instance 2 at 200, user 2 at 2048.
    write_bytes(at("data/user.lst"), wwiv_user("", "", "", 0) + wwiv_user("SYSOP", "", "", 255) +
                                         wwiv_user(jose_cp437, "Lima, Peru", "", 50));
  } else if (kind == "magicka") {
    write_bytes(at("config/bbs.ini"), "[main]\nBBS Name = Sample\nNodes = 4\n");
    // The caller's presence is the file itself, so going off removes it; removing one that is not
    // there is no error.
    if (on)
      write_bytes(at("nodeinuse.2"), jose_cp437);
    else
      fs::remove(at("nodeinuse.2"));
    write_bytes(at("nodeinuse.3"), "UNKNOWN");
  } else if (kind == "gamesrv") {
    write_bytes(at("whoisonline.txt"),
                gamesrv_header() + gamesrv_line(1, "", "", "Waiting for caller") +
                    (on ? gamesrv_line(2, "10.0.0.2", jose_utf8, "Running LORD")
                        : gamesrv_line(2, "", "", "Waiting for caller")) +
                    gamesrv_line(3, "10.0.0.3", "", "Entering Alias") +
                    gamesrv_line(4, "", "", "Waiting for caller"));
  } else if (kind == "mystic") {
    // The data path is built from dir, unlike WWIV's plain "data", and keeps its trailing slash.
    write_bytes(at("mystic.dat"), mystic_config((fs::path(dir) / "data/").string()));
    fs::create_directories(at("data"));
    if (on)
      write_bytes(at("data/chat2.dat"),
                  mystic_chat(true, jose_cp437, "Reading messages", "Lima, Peru"));
    else
      fs::remove(at("data/chat2.dat"));
    write_bytes(at("data/chat3.dat"), mystic_chat(false, "", "", ""));
  }
}
