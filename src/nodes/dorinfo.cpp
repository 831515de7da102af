/*
 * Opens a node's door file under its first name or the fallback, copies its lines into that node's
 * store, and hands out the slots as views into the store rather than copies, so a later read
 * changes what they show.
 */
#include "nodes/dorinfo.h"

#include <cstring>

#include "config/file_lookup.h"
#include "config/read_config.h"

namespace {

// Door files are a few hundred bytes; a runaway one is read no further.
constexpr std::size_t dorinfo_read_limit = 64 * 1024;

}  // namespace

bool read_dorinfo(int n) {
  // Checked before n indexes the name table.
  if (n < 1 || n > max_watched_nodes) return false;
  const dorinfo_name& names = bbs_line_user[n];
  TextFile file = open_watched(names.dorinfo, dorinfo_read_limit);
  if (!file.is_open() && names.by_node != names.dorinfo)
    file = open_watched(names.by_node, dorinfo_read_limit);
  if (!file.is_open()) return false;
  dorinfo_lines& lines = dorinfo_of(n);
  for (auto& slot : lines.info)
    if (!file.read_line(slot.data(), slot.size())) break;
  // True once a file has opened, even if it gave no line at all.
  return true;
}

std::string_view slot_text(const std::array<char, slot_size>& slot) {
  return std::string_view(slot.data(), strnlen(slot.data(), slot.size()));
}

std::string_view slot_text(const dorinfo_lines& lines, int slot) {
  return slot_text(lines.info[slot]);
}

std::string_view slot_line(const dorinfo_lines& lines, int slot) {
  std::string_view text = slot_text(lines, slot);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}
