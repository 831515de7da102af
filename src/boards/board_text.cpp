/*
 * Turns the raw bytes of board files into numbers, strings and lines. The string readers cut a
 * field short where the bytes run out, while the integer readers leave that check to their caller.
 * A file converted piece by piece needs settle_charset on its whole text first, since pc_text with
 * automatic judges only the piece it is given.
 */
#include "boards/board_text.h"

#include "console/pc_text.h"

// Needs at + 1 to be inside bytes, as the index is not checked. Bytes 0x34 0x12 give 0x1234.
std::uint16_t little_u16(std::string_view bytes, std::size_t at) {
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return static_cast<std::uint16_t>(b(0) | b(1) << 8);
}

std::uint32_t little_u32(std::string_view bytes, std::size_t at) {
  const auto b = [&](std::size_t i) {
    // Through unsigned char, so a byte of 0x80 or more is not sign-extended over its neighbours.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

std::string fixed_string(std::string_view bytes, std::size_t at, std::size_t width, char end) {
  // substr throws when at is past the end, so that case is answered first.
  if (at >= bytes.size()) return {};
  std::string_view field = bytes.substr(at, width);
  const std::size_t stop = field.find(end);
  if (stop != std::string_view::npos) field = field.substr(0, stop);
  // A NUL ends the text whatever the pad byte.
  const std::size_t nul = field.find('\0');
  if (nul != std::string_view::npos) field = field.substr(0, nul);
  return std::string(field);
}

std::string pascal_string(std::string_view bytes, std::size_t at, std::size_t capacity) {
  if (at >= bytes.size()) return {};
  // A length byte above capacity is cut to it, keeping the read out of the next field.
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(bytes[at]), capacity);
  return std::string(bytes.substr(at + 1, length));
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<int> decimal_number(std::string_view text) {
  text = trimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  long long value = 0;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + (text[digits] - '0');
    // Nine digits always fit an int; a tenth, even after leading zeros, gives nothing.
    if (++digits > 9) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<int>(negative ? -value : value);
}

TextLines text_lines(std::string_view bytes) {
  TextLines result;
  std::string line;
  bool open = false;
  for (const char c : bytes) {
    if (c == 26) break;
    if (c == '\r') continue;
    if (c == '\n') {
      result.lines.push_back(std::move(line));
      line.clear();
      ++result.complete;
      open = false;
      continue;
    }
    line += c;
    open = true;
  }
  // "a\nb" gives two lines with complete at 1; "a\n" gives one, with no empty line after it.
  if (open) result.lines.push_back(std::move(line));
  return result;
}

TextCharset settle_charset(std::string_view whole_text, TextCharset charset) {
  if (charset != TextCharset::automatic) return charset;
  return is_multibyte_utf8(whole_text) ? TextCharset::utf8 : TextCharset::cp437;
}

std::string pc_text(std::string_view bytes, TextCharset charset) {
  if (settle_charset(bytes, charset) == TextCharset::utf8) return cp437_from_characters(bytes);
  return std::string(bytes);
}
