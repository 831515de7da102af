#pragma once
// How the screen reaches the terminal, chosen once at start-up: the character
// set its glyphs go out in, the colours its attributes go out as, and who
// makes blinking cells blink. The choice changes only the bytes sent, never
// what the screen holds.

enum class Charset {
  utf8,   // every glyph as its Unicode character in UTF-8
  cp437,  // every glyph as its own byte, for terminals of the PC's character set
  ascii,  // 7-bit bytes only, lines and blocks through the DEC line-drawing set
};

enum class ColourMode {
  sixteen,     // the 16 ECMA-48 colours, as the terminal's theme paints them
  palette256,  // the nearest fixed entries of the 256-colour palette
  truecolor,   // the VGA colours themselves, in 24 bits
};

enum class BlinkMode {
  terminal,  // the terminal's own blink attribute (SGR 5)
  soft,      // the renderer shows and hides blinking cells itself, for
             // terminals that do not blink
};

struct TerminalEncoding {
  Charset charset = Charset::utf8;
  ColourMode colours = ColourMode::sixteen;
  BlinkMode blink = BlinkMode::terminal;
  bool operator==(const TerminalEncoding&) const = default;
};
