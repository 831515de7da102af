#include "tests/support/board_writers.h"

#include <algorithm>
#include <cstdint>

namespace {

void put16(std::string& s, std::size_t at, int v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put_text(std::string& s, std::size_t at, std::string_view text, std::size_t width) {
  const std::size_t n = std::min(text.size(), width - 1);
  s.replace(at, n, text.substr(0, n));
  s[at + n] = '\0';
}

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
  for (const std::string& f : fields) s += f + "\t";
  s.resize(999, '\t');
  return s + "\n";
}

std::string wwiv_config(std::string_view datadir) {
  std::string s(6228, '\0');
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

std::string mystic_config(std::string_view data_path) {
  std::string s(9 + 4 + 4, '\0');
  s += pascal("/mystic/", 80);
  s += pascal(data_path, 80);
  s.resize(4096, '\0');
  return s;
}

std::string mystic_chat(bool active, std::string_view name, std::string_view action,
                        std::string_view location) {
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
