#pragma once
// A node's door file: its lines as the monitor keeps them, and the lines of
// it that tell who the caller is.

#include <array>
#include <string_view>

#include "nodes/node_seen.h"

constexpr int door_file_lines = 12;
constexpr int slot_size = 50;  // 49 characters and a terminating zero
using DoorFileSlot = std::array<char, slot_size>;

// Door file lines (from 0) that name and describe the caller.
constexpr int first_name_slot = 6;
constexpr int last_name_slot = 7;
constexpr int location_slot = 8;
constexpr int security_slot = 10;
constexpr int minutes_slot = 11;

// The lines last read, one slot a line from the first; a slot past the last
// line read keeps what it held.
struct DoorFileLines {
  std::array<DoorFileSlot, door_file_lines> slots{};
};

// A slot's text, with the line feed it ends in when it has one.
std::string_view slot_text(const DoorFileSlot& slot);
std::string_view slot_text(const DoorFileLines& lines, int slot);
// The same without its line feed.
std::string_view slot_line(const DoorFileLines& lines, int slot);
// A slot's number as the board's tools convert it.
int slot_number(const DoorFileLines& lines, int slot);

// The caller the lines name.
CallerRecord caller_of(const DoorFileLines& lines);
