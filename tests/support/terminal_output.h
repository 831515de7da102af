#pragma once
// The one check of the bytes that go to the user's terminal: glyphs of the
// character set and the renderer's own sequences, and nothing else, so that
// no byte of a screen file, a door file or "sysop.cfg" can ever act on the
// terminal as a control.

#include <cstddef>
#include <string>
#include <string_view>

#include "terminal/terminal_encoding.h"

enum class OutputScope {
  // What the renderer sends for a frame: its cursor moves and colours
  // (ESC [ digits and semicolons, then C, H, J or m), carriage returns,
  // backspaces, the choice of graphic set (ESC ( B, and ESC ( 0 in 7 bits),
  // and glyphs: UTF-8 that holds no C1 control, single bytes 0x20-0xFF but
  // 0x7F for CP437, or bytes 0x20-0x7E for ASCII.
  frames,
  // What the program sends over a whole run: frames, the escape sequences
  // of the renderer's set-up and way back (hiding the cursor, wrap off and
  // on again...), and line feeds (of its messages, and the one that parks
  // the cursor below the screen).
  session,
};

struct OutputReading {
  std::string problem;          // the first thing that does not belong, or empty
  std::size_t glyphs = 0;       // glyphs sent, up to the problem
  std::size_t glyph_bytes = 0;  // and the bytes they took
};

OutputReading read_terminal_output(std::string_view out, Charset charset = Charset::utf8,
                                   OutputScope scope = OutputScope::frames);

// What does not belong in the output, as a sentence naming its byte, or
// empty when all is well.
inline std::string terminal_output_problem(std::string_view out, Charset charset = Charset::utf8,
                                           OutputScope scope = OutputScope::frames) {
  return read_terminal_output(out, charset, scope).problem;
}

const char* charset_name(Charset charset);
