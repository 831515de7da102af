#include "console/pc_text.h"

#include "console/cp437.h"

namespace {

// The length of the UTF-8 sequence that lead begins, by its lead byte alone.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

char byte_for(std::string_view character) {
  // The glyphs above 0x7F first, then those of the control bytes, so that a
  // blank is 0x20 rather than 0x00.
  for (int b = 0x80; b <= 0xFF; ++b)
    if (cp437_utf8(static_cast<unsigned char>(b)) == character) return static_cast<char>(b);
  for (int b = 0x01; b <= 0x7F; ++b)
    if (cp437_utf8(static_cast<unsigned char>(b)) == character) return static_cast<char>(b);
  return '?';
}

}  // namespace

std::string cp437_from_characters(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const std::size_t length = sequence_length(lead);
    if (length == 0 || i + length > utf8.size()) {
      out += '?';
      ++i;
      continue;
    }
    out += byte_for(utf8.substr(i, length));
    i += length;
  }
  return out;
}

bool is_multibyte_utf8(std::string_view text) {
  bool multibyte = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = sequence_length(lead);
    if (length == 0 || i + length > text.size()) return false;
    if (length > 1) {
      const unsigned char second = static_cast<unsigned char>(text[i + 1]);
      unsigned char low = 0x80, high = 0xBF;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
      if (second < low || second > high) return false;
      for (std::size_t k = 2; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
      multibyte = true;
    }
    i += length;
  }
  return multibyte;
}
