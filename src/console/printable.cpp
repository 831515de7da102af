/*
 * Turns raw bytes into UTF-8 text for printing. Two of the conversions go byte by byte through the
 * CP437 table, while path_text keeps what is already well-formed UTF-8 and converts the rest.
 * There printable_utf8 decides, at each position, how many bytes are kept as they are.
 */
#include "console/printable.h"

#include "console/cp437.h"

namespace {

bool is_control(unsigned char b) { return b < 0x20 || b == 0x7F; }

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at the start of s that is
// not a control (C1 included), or 0.
std::size_t printable_utf8(std::string_view s) {
  // s must not be empty, which path_text's loop sees to.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = at(0);
  if (b < 0x80) return is_control(b) ? 0 : 1;
  std::size_t len = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    if (b == 0xC2) low = 0xA0;  // U+0080-U+009F are the C1 controls
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong forms
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  // The length is tested first, so that at(1) and the loop below stay inside s.
  if (s.size() < len || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < len; ++i)
    if (!is_continuation(at(i))) return 0;
  return len;
}

}  // namespace

std::string cp437_glyphs(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += cp437_utf8(static_cast<unsigned char>(c));
  return out;
}

std::string cp437_characters(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (is_control(b))
      out += c;
    else
      out += cp437_utf8(b);
  }
  return out;
}

std::string path_text(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const std::size_t len = printable_utf8(bytes);
    if (len > 0) {
      out += bytes.substr(0, len);
      bytes.remove_prefix(len);
    } else {
      out += cp437_utf8(static_cast<unsigned char>(bytes[0]));
      // Only one byte goes, so what follows gets its own chance: E2 41 gives the symbol for E2,
      // then a plain A.
      bytes.remove_prefix(1);
    }
  }
  return out;
}

std::size_t text_columns(std::string_view utf8) {
  std::size_t n = 0;
  // In C3 A9, one accented letter, the lead byte counts and the continuation byte does not, giving
  // one column.
  for (char c : utf8) n += is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return n;
}
