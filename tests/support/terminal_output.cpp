/*
 * Scans bytes bound for a terminal from front to back and stops at the first item that does not
 * belong. Every turn of the loop in read_terminal_output consumes one whole escape sequence,
 * control byte or glyph, so the index stands at the start of an item when the next turn begins.
 * Session scope tries the renderer's set-up sequences before the general rules; they are cut out
 * of its constants once, on first use.
 */
#include "tests/support/terminal_output.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "terminal/renderer.h"

namespace {

// The escape sequences of the renderer's set-up and way back, one by one:
// over a run they go out with the frames, and a pseudo-terminal's line
// discipline sends the line feed after them as CR LF.
const std::vector<std::string_view>& setup_sequences() {
  static const std::vector<std::string_view> sequences = [] {
    std::vector<std::string_view> out;
    for (const std::string_view s : {Renderer::enter_sequence, Renderer::leave_sequence}) {
      for (std::size_t i = s.find('\x1b'); i != std::string_view::npos; i = s.find('\x1b', i + 1)) {
        // A CSI sequence runs on to its final byte, 0x40 to 0x7E, so ESC [ ? 2 5 l is cut as six
        // bytes. Another escape is cut as three, such as ESC ( B.
        std::size_t end = i + 2;
        if (s[i + 1] == '[')
          while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7E)) ++end;
        out.push_back(s.substr(i, end + 1 - i));
      }
    }
    return out;
  }();
  return sequences;
}

// How many bytes the UTF-8 sequence led by b takes, or 0 for no lead byte.
std::size_t utf8_length_of(unsigned char b) {
  // C0 and C1 could lead only overlong forms, and F5 and up would pass U+10FFFF, so they get 0, as
  // continuation bytes do.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

const char* charset_name(Charset charset) {
  return charset == Charset::cp437 ? "cp437" : charset == Charset::ascii ? "ascii" : "utf8";
}

OutputReading read_terminal_output(std::string_view out, Charset charset, OutputScope scope) {
  OutputReading r;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(out[i]); };
  const auto glyph = [&](std::size_t& i, std::size_t len) {
    ++r.glyphs;
    r.glyph_bytes += len;
    i += len;
  };
  const auto fail = [&](std::string_view what, std::size_t where) {
    r.problem = std::string(what) + " at byte " + std::to_string(where);
    return r;
  };
  for (std::size_t i = 0; i < out.size();) {
    const unsigned char b = byte(i);
    if (b == 0x1B) {
      if (scope == OutputScope::session) {
        const std::string_view rest = out.substr(i);
        const auto& setup = setup_sequences();
        const auto own = std::find_if(setup.begin(), setup.end(),
                                      [&](std::string_view s) { return rest.starts_with(s); });
        if (own != setup.end()) {
          i += own->size();
          continue;
        }
      }
      if (i + 2 < out.size() && out[i + 1] == '(') {
        if (out[i + 2] == 'B' || (out[i + 2] == '0' && charset == Charset::ascii)) {
          i += 3;
          continue;
        }
        return fail("a graphic set the character set never uses", i);
      }
      if (i + 1 >= out.size() || out[i + 1] != '[') return fail("an escape not starting CSI", i);
      // Only digits and semicolons may stand before the final byte. For ESC [ 1 ; 3 1 m at i = 0,
      // j stops at 6 and i moves on to 7.
      std::size_t j = i + 2;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
      if (j >= out.size()) return fail("an unfinished sequence", i);
      if (std::string_view("CHJm").find(out[j]) == std::string_view::npos)
        return fail("a sequence ending in byte " + std::to_string(byte(j)), i);
      i = j + 1;
      continue;
    }
    if (b == '\r' || b == '\b' || (b == '\n' && scope == OutputScope::session)) {
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) return fail("control byte " + std::to_string(b), i);
    if (b < 0x80 || charset == Charset::cp437) {
      glyph(i, 1);
      continue;
    }
    if (charset == Charset::ascii) return fail("byte " + std::to_string(b) + " in 7 bits", i);
    const std::size_t len = utf8_length_of(b);
    // The length is checked first, so the loop below cannot read past the end of out.
    if (len == 0 || i + len > out.size()) return fail("a broken UTF-8 lead byte", i);
    std::uint32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return fail("a broken UTF-8 sequence", i);
      cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Well-formed UTF-8 can still hold a control: C2 9B decodes to 0x9B, which is CSI in one code
    // point.
    if (cp >= 0x80 && cp <= 0x9F) return fail("a C1 control code point", i);
    glyph(i, len);
  }
  return r;
}
