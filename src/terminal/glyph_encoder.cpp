#include "terminal/glyph_encoder.h"

#include <array>

#include "console/cp437.h"

namespace {

constexpr std::uint8_t ordinary_set = 0;
constexpr std::uint8_t line_drawing_set = 1;

// What a terminal of the PC's character set gets for the bytes it would take
// as controls (0x00-0x1F, 0x7F): a byte of its own that looks like the glyph.
// clang-format off
constexpr std::array<std::uint8_t, 32> cp437_stand_ins = {
    ' ',  'o',  'O',  'v',  0xFE, '*',  '*',  0xF9, 0xDB, 'o',  0xDB, 'o',  '+',  'd',  'd',  '*',
    '>',  '<',  '|',  '!',  'P',  'S',  0xDC, '|',  '^',  'v',  '>',  '<',  0xC0, '-',  '^',  'v',
};
// clang-format on
constexpr std::uint8_t cp437_stand_in_7f = '^';

// Each CP437 glyph in 7 bits: a look-alike of the ordinary set, or, marked
// by dec(), a character of the DEC line-drawing set: j ┘, k ┐, l ┌, m └,
// n ┼, q ─, t ├, u ┤, v ┴, w ┬, x │, a ▒, ` ◆, ~ ·, f °, g ±, y ≤, z ≥,
// { π, } £. Double lines become single ones, shades and blocks the
// checkerboard.
constexpr std::uint16_t dec(char c) { return 0x100 | static_cast<std::uint8_t>(c); }
constexpr std::array<std::uint16_t, 256> ascii_glyphs = [] {
  // clang-format off
  const std::uint16_t controls[32] = {
      ' ',      'o',      'O',      'v',      dec('`'), '*',      '*',      dec('~'), dec('a'), 'o',      dec('a'), 'o',      '+',      'd',      'd',      '*',       // 00
      '>',      '<',      '|',      '!',      'P',      'S',      '_',      '|',      '^',      'v',      '>',      '<',      dec('m'), '-',      '^',      'v',       // 10
  };
  const std::uint16_t high[128] = {
      'C',      'u',      'e',      'a',      'a',      'a',      'a',      'c',      'e',      'e',      'e',      'i',      'i',      'i',      'A',      'A',       // 80
      'E',      'a',      'A',      'o',      'o',      'o',      'u',      'u',      'y',      'O',      'U',      'c',      dec('}'), 'Y',      'P',      'f',       // 90
      'a',      'i',      'o',      'u',      'n',      'N',      'a',      'o',      '?',      '-',      '-',      '%',      '%',      '!',      '<',      '>',       // A0
      dec('a'), dec('a'), dec('a'), dec('x'), dec('u'), dec('u'), dec('u'), dec('k'), dec('k'), dec('u'), dec('x'), dec('k'), dec('j'), dec('j'), dec('j'), dec('k'),  // B0
      dec('m'), dec('v'), dec('w'), dec('t'), dec('q'), dec('n'), dec('t'), dec('t'), dec('m'), dec('l'), dec('v'), dec('w'), dec('t'), dec('q'), dec('n'), dec('v'),  // C0
      dec('v'), dec('w'), dec('w'), dec('m'), dec('m'), dec('l'), dec('l'), dec('n'), dec('n'), dec('j'), dec('l'), dec('a'), dec('a'), dec('a'), dec('a'), dec('a'),  // D0
      'a',      'B',      'G',      dec('{'), 'E',      'o',      'u',      't',      'O',      'O',      'O',      'd',      '8',      'o',      'e',      'n',       // E0
      '=',      dec('g'), dec('z'), dec('y'), '|',      '|',      '/',      '~',      dec('f'), dec('~'), dec('~'), 'v',      'n',      '2',      '#',      ' ',       // F0
  };
  // clang-format on
  std::array<std::uint16_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    t[b] = b < 0x20 ? controls[b] : b == 0x7F ? '^' : b < 0x80 ? b : high[b - 0x80];
  return t;
}();

class Utf8Glyphs final : public GlyphEncoder {
 public:
  Glyph glyph(std::uint8_t byte) const override { return {cp437_utf8(byte), ordinary_set}; }
  // A terminal left in the line-drawing set by another program would turn
  // our letters into lines.
  std::string_view select(std::uint8_t) const override { return "\x1b(B"; }
};

class Cp437Glyphs final : public GlyphEncoder {
 public:
  Cp437Glyphs() {
    for (int b = 0; b < 256; ++b)
      bytes_[b] = static_cast<char>(b < 0x20    ? cp437_stand_ins[b]
                                    : b == 0x7F ? cp437_stand_in_7f
                                                : b);
  }
  Glyph glyph(std::uint8_t byte) const override { return {{&bytes_[byte], 1}, ordinary_set}; }
  // A terminal another program left in the line-drawing set (PuTTY set to
  // CP437 has one) would show letters as lines: the first frame asks for
  // the ordinary set, which a terminal without sets ignores.
  std::string_view select(std::uint8_t) const override { return "\x1b(B"; }

 private:
  std::array<char, 256> bytes_{};
};

class AsciiGlyphs final : public GlyphEncoder {
 public:
  AsciiGlyphs() {
    for (int b = 0; b < 256; ++b) bytes_[b] = static_cast<char>(ascii_glyphs[b] & 0x7F);
  }
  Glyph glyph(std::uint8_t byte) const override {
    return {{&bytes_[byte], 1}, (ascii_glyphs[byte] & 0x100) ? line_drawing_set : ordinary_set};
  }
  std::string_view select(std::uint8_t set) const override {
    return set == line_drawing_set ? "\x1b(0" : "\x1b(B";
  }

 private:
  std::array<char, 256> bytes_{};
};

}  // namespace

const GlyphEncoder& glyph_encoder(Charset charset) {
  static const Utf8Glyphs utf8;
  static const Cp437Glyphs cp437;
  static const AsciiGlyphs ascii;
  switch (charset) {
    case Charset::cp437:
      return cp437;
    case Charset::ascii:
      return ascii;
    case Charset::utf8:
      break;
  }
  return utf8;
}
