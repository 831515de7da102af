#pragma once
// The pieces a board's files are made of: little-endian numbers, strings
// ended by a NUL or a pad byte, Pascal strings, text lines and decimal
// numbers, and text in the board's character set turned into the PC's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_source.h"

std::uint16_t little_u16(std::string_view bytes, std::size_t at);
std::uint32_t little_u32(std::string_view bytes, std::size_t at);

// The bytes of a fixed field of width bytes at offset, up to the first
// byte that is end (NUL, or the ETX Synchronet pads with).
std::string fixed_string(std::string_view bytes, std::size_t at, std::size_t width,
                         char end = '\0');

// A Pascal string: a length byte, then up to capacity bytes.
std::string pascal_string(std::string_view bytes, std::size_t at, std::size_t capacity);

// Text without the blanks (spaces and tabs) at either end.
std::string_view trimmed(std::string_view text);

// A decimal number as a board writes one: blanks, an optional sign, then
// digits, anything after the digits (".00") ignored. Nothing when there is
// no digit: an unknown number, never a made-up 0. Far too many digits are
// no number either.
std::optional<int> decimal_number(std::string_view text);

// The lines of a text file, carriage returns dropped, a byte 26 ending the
// text as in text mode. complete is the number of lines that ended in a line
// feed: a board caught writing the file has its last line unfinished.
struct TextLines {
  std::vector<std::string> lines;
  std::size_t complete = 0;
};
TextLines text_lines(std::string_view bytes);

// Text from a board's file in the PC's character set: CP437 bytes are kept,
// UTF-8 is turned into the CP437 byte for each character ('?' for what the
// PC lacks). automatic takes the text as UTF-8 when it is valid UTF-8 with a
// character of more than one byte, else as CP437.
std::string pc_text(std::string_view bytes, TextCharset charset);
// The charset automatic stands for, given the whole text.
TextCharset settle_charset(std::string_view whole_text, TextCharset charset);
