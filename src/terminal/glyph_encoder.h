#pragma once
// How a cell's character byte goes out, one encoder per character set. A
// glyph is some bytes drawn in one of the terminal's graphic sets: set 0 is
// its ordinary one, set 1 the DEC line-drawing set. The renderer remembers
// which set the terminal is in and asks for a switch only when a glyph needs
// another; it knows nothing else of the character set.

#include <cstdint>
#include <string_view>

#include "terminal/terminal_encoding.h"

struct Glyph {
  std::string_view bytes;
  std::uint8_t set = 0;
};

class GlyphEncoder {
 public:
  virtual ~GlyphEncoder() = default;
  virtual Glyph glyph(std::uint8_t byte) const = 0;
  // The bytes that make the terminal draw in set.
  virtual std::string_view select(std::uint8_t set) const = 0;
};

// The one encoder of each character set.
const GlyphEncoder& glyph_encoder(Charset charset);
