/*
 * Turns a node's door file into fixed slots, and the slots into a caller record. read_door_lines
 * fills the slots and counts them, text_in_pc_characters rewrites them in place when the charset
 * calls for it, and caller_of picks the caller's fields by slot number without asking complete()
 * itself.
 */
#include "nodes/door_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "boards/board_text.h"
#include "config/decimal.h"

std::string_view slot_text(const DoorFileSlot& slot) {
  return std::string_view(slot.data(), strnlen(slot.data(), slot.size()));
}

std::string_view slot_text(const DoorFileLines& lines, int slot) {
  return slot_text(lines.slots[slot]);
}

std::string_view slot_line(const DoorFileLines& lines, int slot) {
  std::string_view text = slot_text(lines, slot);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

int slot_number(const DoorFileLines& lines, int slot) {
  return decimal_low16(lines.slots[slot].data());
}

DoorFileLines read_door_lines(TextFile& file) {
  DoorFileLines lines;
  for (DoorFileSlot& slot : lines.slots) {
    if (!file.read_line(slot.data(), slot_characters + 1)) break;
    ++lines.lines_read;
    const std::size_t length = strnlen(slot.data(), slot.size());
    // A line of exactly 49 characters uses up the read before its line feed. Taking the feed here
    // keeps it from filling a slot of its own, which would push later lines, the minutes among
    // them, one slot down.
    if (length == slot_characters && slot[length - 1] != '\n' && file.take_line_feed()) {
      slot[length] = '\n';
      slot[length + 1] = '\0';
    }
  }
  return lines;
}

void text_in_pc_characters(DoorFileLines& lines, TextCharset charset) {
  if (charset == TextCharset::cp437) return;
  std::string all;
  for (int i = 0; i < lines.lines_read; ++i) all += slot_text(lines, i);
  const TextCharset settled = settle_charset(all, charset);
  if (settled == TextCharset::cp437) return;
  for (int i = 0; i < lines.lines_read; ++i) {
    DoorFileSlot& slot = lines.slots[i];
    const std::string text = pc_text(slot_text(slot), settled);
    // Cleared first so that shorter text leaves no tail of the old; the copy stops at 50 bytes,
    // which keeps the last one zero.
    slot.fill('\0');
    text.copy(slot.data(), std::min(text.size(), slot.size() - 1));
  }
}

CallerRecord caller_of(const DoorFileLines& lines) {
  return {std::string(slot_line(lines, first_name_slot)),
          std::string(slot_line(lines, last_name_slot)),
          std::string(slot_line(lines, location_slot)), slot_number(lines, security_slot),
          slot_number(lines, minutes_slot)};
}
