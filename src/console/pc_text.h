#pragma once
// UTF-8 text read back from an event into the PC's character set that door
// files are written in: the inverse of cp437_characters (console/printable.h).

#include <string>
#include <string_view>

// Each control character (U+0000-U+001F, U+007F) becomes its byte, and every
// other character the CP437 byte whose glyph it is; a character the PC has no
// glyph for, or a byte that is not UTF-8, becomes '?'.
std::string cp437_from_characters(std::string_view utf8);

// Whether text is UTF-8 throughout (every sequence well formed: no overlong
// form, surrogate or code point past U+10FFFF) and has at least one character
// of more than one byte: text that can only have been written as UTF-8.
bool is_multibyte_utf8(std::string_view text);
