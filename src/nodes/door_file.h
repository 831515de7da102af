#pragma once
// A node's door file: its lines as the monitor keeps them, and the lines of
// it that tell who the caller is.

#include <array>
#include <string_view>

#include "boards/board_source.h"
#include "config/text_file.h"
#include "nodes/node_seen.h"

constexpr int door_file_lines = 12;
// A slot holds up to 49 characters of a line and the line feed that ends it;
// a longer line goes on in the next slot.
constexpr int slot_characters = 49;
using DoorFileSlot = std::array<char, slot_characters + 2>;  // and a terminating zero

// Door file lines (from 0) that name and describe the caller.
constexpr int first_name_slot = 6;
constexpr int last_name_slot = 7;
constexpr int location_slot = 8;
constexpr int security_slot = 10;
constexpr int minutes_slot = 11;

// A door file's lines, one slot a line from the first; slots past the last
// line read are empty.
struct DoorFileLines {
  std::array<DoorFileSlot, door_file_lines> slots{};
  int lines_read = 0;  // slots filled
  // Every slot up to the minutes line was filled: the file was there whole,
  // not cut short by a board still writing it.
  bool complete() const { return lines_read == door_file_lines; }
  bool operator==(const DoorFileLines&) const = default;
};

// Reads a door file's lines into empty slots, as far as the store holds.
// A line that fills a slot exactly keeps its line feed there.
DoorFileLines read_door_lines(TextFile& file);

// A slot's text, with the line feed it ends in when it has one.
std::string_view slot_text(const DoorFileSlot& slot);
std::string_view slot_text(const DoorFileLines& lines, int slot);
// The same without its line feed.
std::string_view slot_line(const DoorFileLines& lines, int slot);
// A slot's number as the board's tools convert it.
int slot_number(const DoorFileLines& lines, int slot);

// The lines' text turned from charset into the PC's character set (never
// longer, so it still fits each slot); automatic decides on all of the
// lines together. CP437 leaves them as they are.
void text_in_pc_characters(DoorFileLines& lines, TextCharset charset);

// The caller the lines name.
CallerRecord caller_of(const DoorFileLines& lines);
