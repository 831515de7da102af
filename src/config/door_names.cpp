/*
 * Builds a node's door file name. Nodes below 10, and all nodes in hex mode, share one lower-case
 * hexadecimal form; past that, the other mode appends a character counted on from 'a', encoded as
 * UTF-8.
 */
#include "config/door_names.h"

namespace {

// A code point as UTF-8 (those the names reach: below U+0800).
std::string utf8_of(unsigned code) {
  std::string bytes;
  if (code < 0x80) {
    bytes += static_cast<char>(code);
  } else {
    // Node 42 gives code 128, written as the two bytes C2 80.
    bytes += static_cast<char>(0xC0 | (code >> 6));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  }
  return bytes;
}

// Digits go in front, lowest first: 26 gives "1a", and 0 an empty string.
std::string hex_of(int node) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned n = static_cast<unsigned>(node); n != 0; n /= 16)
    text.insert(text.begin(), digits[n % 16]);
  return text;
}

}  // namespace

DoorFileName door_file_of_node(int node, DoorNames names) {
  if (node < 10 || names == DoorNames::hex) return {"dorinfo" + hex_of(node) + ".def", {}};
  if (node == 10) return {"DORINFO0.DEF", {}};
  const unsigned code = static_cast<unsigned>('a' + (node - 11));
  const bool letter = code <= 'z';
  return {"DORINFO" + utf8_of(code) + ".DEF",
          letter ? std::optional<std::size_t>(7) : std::nullopt};
}

const char* door_names_word(DoorNames names) { return names == DoorNames::hex ? "hex" : "enigma"; }
