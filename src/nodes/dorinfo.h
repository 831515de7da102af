#pragma once
// A node's door file: read into the node's line store, and the lines of it
// that tell who the caller is.

#include <string_view>

#include "nodes/node_tables.h"

// Door file lines (from 0) that name and describe the caller.
constexpr int first_name_slot = 6;
constexpr int last_name_slot = 7;
constexpr int location_slot = 8;
constexpr int security_slot = 10;
constexpr int minutes_slot = 11;

// Reads node n's door file into its line store from slot 0; slots past the
// last line read keep what they held. The file is "dorinfo1.def" or, when
// that is not present, the one named by node ("dorinfo2.def" for node 2).
// False when neither opened.
bool read_dorinfo(int n);

// A slot's text, with the line feed it ends in when it has one.
std::string_view slot_text(const std::array<char, slot_size>& slot);
std::string_view slot_text(const dorinfo_lines& lines, int slot);
// The same without its line feed.
std::string_view slot_line(const dorinfo_lines& lines, int slot);
