/*
 * Appends the SGR parameters of a DOS colour as 16-colour codes, 256-colour palette indexes or
 * red, green and blue values. The encoders keep no changing state and write bare parameters;
 * Renderer::set_attribute adds the introducer, the separators between colours and the final m.
 */
#include "terminal/colour_encoder.h"

#include <array>

#include "console/vga_palette.h"
#include "terminal/sequence_number.h"

namespace {

class SixteenColours final : public ColourEncoder {
 public:
  void foreground(int c, std::string& out) const override {
    // Brightness is in the code itself (from 90 for colours 8 to 15), not in bold, so the renderer
    // can change the foreground alone without a reset.
    append_number(out, (c & 8 ? 90 : 30) + dos_ansi_swap(c & 7));
  }
  void background(int c, std::string& out) const override {
    append_number(out, 40 + dos_ansi_swap(c & 7));
  }
};

class Palette256Colours final : public ColourEncoder {
 public:
  void foreground(int c, std::string& out) const override {
    out += "38;5;";
    append_number(out, nearest[c & 15]);
  }
  void background(int c, std::string& out) const override {
    out += "48;5;";
    append_number(out, nearest[c & 7]);
  }

 private:
  // Computed at compile time and indexed by the DOS colour itself, so lookups need no
  // dos_ansi_swap.
  static constexpr std::array<int, 16> nearest = [] {
    std::array<int, 16> n{};
    for (int i = 0; i < 16; ++i) n[i] = nearest_palette256(vga_palette[i]);
    return n;
  }();
};

class TrueColours final : public ColourEncoder {
 public:
  void foreground(int c, std::string& out) const override {
    rgb("38;2;", vga_palette[c & 15], out);
  }
  void background(int c, std::string& out) const override { rgb("48;2;", vga_palette[c & 7], out); }
  // mlterm 3.9 (Debian 12) drops a whole sequence in which a 24-bit
  // foreground follows another parameter such as 0 or 5
  // ("ESC [ 0 ; 38 ; 2 ; ... m"), but takes one that begins with it.
  bool foreground_leads() const override { return true; }

 private:
  static void rgb(const char* lead, Rgb v, std::string& out) {
    out += lead;
    append_number(out, v.r);
    out += ';';
    append_number(out, v.g);
    out += ';';
    append_number(out, v.b);
  }
};

}  // namespace

// The statics last until the program exits, so a Renderer can keep the address it takes.
const ColourEncoder& colour_encoder(ColourMode mode) {
  static const SixteenColours sixteen;
  static const Palette256Colours palette256;
  static const TrueColours truecolor;
  switch (mode) {
    case ColourMode::palette256:
      return palette256;
    case ColourMode::truecolor:
      return truecolor;
    case ColourMode::sixteen:
      break;
  }
  return sixteen;
}
