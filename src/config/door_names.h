#pragma once
// How a board names the door file of a node past the ninth. Boards agree on
// "dorinfo1.def" and on "dorinfoN.def" for nodes 2 to 9, not after that:
//  - Synchronet writes "DORINFO%X.DEF", the node in hexadecimal: node 10 is
//    "DORINFOA.DEF", node 16 "DORINFO10.DEF" (src/sbbs3/xtrn_sec.cpp, where
//    it writes the XTRN_RBBS drop file; lower case when XTRN_LWRCASE is set).
//  - ENiGMA writes "DORINFO0.DEF" for node 10, then one character a node
//    counted on from 'a': "DORINFOa.DEF" for node 11, "DORINFOz.DEF" for
//    node 36, "DORINFO{.DEF" for node 37, and past '~' and DEL on into
//    Unicode, which Node.js writes to the disk as UTF-8
//    (core/dropfile.js, getDoorInfoFileName).
// Since a name is looked up in any case, "dorinfoa.def" would be node 10 on
// one board and node 11 on the other: the sysop says which board it is.

#include <cstddef>
#include <optional>
#include <string>

enum class DoorNames { hex, enigma };

// The name a node's own door file has, without its directory, as the board
// writes it for hex (in lower case, as the names of nodes 1 to 9 are given)
// and for enigma (exactly as ENiGMA writes it).
struct DoorFileName {
  std::string name;
  // Where a character stands whose case tells nodes apart, for a lookup in
  // any case to keep: ENiGMA's letters.
  std::optional<std::size_t> case_kept;
};
DoorFileName door_file_of_node(int node, DoorNames names);

// "hex" or "enigma".
const char* door_names_word(DoorNames names);
