// The check of what reaches the terminal, which the renderer's tests, the
// end-to-end tests and the fuzz harnesses all make: a check that never fires
// would let a control byte through unseen, and one that fires on the
// renderer's own bytes would fail every run.

#include "tests/support/terminal_output.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/renderer.h"

namespace {

TEST(TerminalOutput, FlagsAllButTheRenderersOwnBytes) {
  struct Case {
    const char* name;
    std::string out;
    bool clean;
    // Defaults for the commonest setting, so a row names a character set or scope only where it
    // differs.
    Charset charset = Charset::utf8;
    OutputScope scope = OutputScope::frames;
  };
  const OutputScope run = OutputScope::session;
  // The same bytes change verdict with the set and the scope: \x9b is a glyph in CP437 but a
  // control byte beside UTF-8, where its two-byte form \xc2\x9b is refused as well, and a line end
  // passes over a session but not in a frame. The set-up sequence is likewise for a session alone,
  // and other private modes such as \x1b[?1h are refused even there. Some literals are split after
  // the escape because a hex escape takes in every hex digit that follows: \x1b joined to c would
  // be read as one number.
  const Case cases[] = {
      {"the renderer's moves and colours", "\x1b[0m\x1b[2J\x1b[3;4H\x1b[5C\x1b[1;37;44mab\r", true},
      {"a move with the row left out", "\x1b[;40H-", true},
      {"backspaces", "a\b\bb", true},
      {"the ordinary graphic set", "\x1b(Ba", true},
      {"the line-drawing set in 7 bits", "\x1b(0qq\x1b(B", true, Charset::ascii},
      {"the line-drawing set beside UTF-8", "\x1b(0q", false},
      {"the line-drawing set beside CP437", "\x1b(0q", false, Charset::cp437},
      {"another graphic set", "\x1b(Aq", false, Charset::ascii},
      {"CP437 bytes one a cell", "\xc4\xcd\xdb\xff\x80", true, Charset::cp437},
      {"a C1 byte is a CP437 glyph", "\x9b", true, Charset::cp437},
      {"delete is no CP437 glyph", "\x7f", false, Charset::cp437},
      {"a control byte is no CP437 glyph", "\x0e", false, Charset::cp437},
      {"a byte above 0x7F in 7 bits", "a\xc4", false, Charset::ascii},
      {"UTF-8 in 7 bits", "\xe2\x94\x80", false, Charset::ascii},
      {"glyphs as UTF-8", "\xe2\x98\xba\xc3\xa9\xc2\xa0\xf0\x9f\x98\x80", true},
      {"a bell", "a\x07", false},
      {"a bell over a run", "a\x07", false, Charset::utf8, run},
      {"a line feed in a frame", "a\nb", false},
      {"a message's line end over a run", "Press ANY key\r\n", true, Charset::utf8, run},
      {"delete", "\x7f", false},
      {"an escape at the end", "\x1b", false},
      {"an OSC title", "\x1b]0;x\x07", false},
      {"a title ended by ST", "\x1b]2;PWNED\x1b\\", false, Charset::utf8, run},
      {"a reset",
       "\x1b"
       "c",
       false, Charset::utf8, run},
      {"a private mode in a frame", "\x1b[?25l", false},
      {"the renderer's set-up in a frame", std::string(Renderer::enter_sequence), false},
      {"the renderer's set-up and first frame over a run",
       std::string(Renderer::enter_sequence) + "\x1b[0m\x1b[2J\x1b[8;15H\x1b[0;30;47m READY! ",
       true, Charset::utf8, run},
      {"the renderer's way back over a run", "ab" + std::string(Renderer::leave_sequence), true,
       Charset::utf8, run},
      {"the way back as a pseudo-terminal sends it",
       "ab\x1b(B\x1b[0m\x1b[?7h\x1b[?25h\x1b[25H\r\r\n", true, Charset::utf8, run},
      {"another private mode over a run", "\x1b[?1h", false, Charset::utf8, run},
      {"the alternate screen over a run", "\x1b[?1049h", false, Charset::utf8, run},
      {"a cursor report request", "\x1b[6n", false, Charset::utf8, run},
      {"an unfinished CSI", "\x1b[12", false},
      {"a raw C1 byte",
       "\x9b"
       "31m",
       false},
      {"CSI as a UTF-8 C1 code point", "\xc2\x9b", false},
      {"a cut UTF-8 glyph", "\xe2\x94", false},
      {"an overlong lead byte", "\xc0\xaf", false},
      {"a lead byte past Unicode", "\xf5\x80\x80\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty string means nothing was found; otherwise it tells what was, and is printed if a
    // row expected to be clean is not.
    const std::string problem = terminal_output_problem(c.out, c.charset, c.scope);
    EXPECT_EQ(problem.empty(), c.clean) << problem;
  }
}

// A glyph is counted whatever bytes it takes; sequences and moves are not.
TEST(TerminalOutput, CountsTheGlyphsSent) {
  // The glyphs are a, the line-drawing character of three bytes, and b: three glyphs in 1 + 3 + 1
  // = 5 bytes. The capital B belongs to the sequence before it, and the cursor move, backspace and
  // carriage return add nothing to either count.
  const OutputReading r = read_terminal_output("\x1b[2;3Ha\xe2\x94\x80\b\r\x1b(Bb");
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(r.glyphs, 3u);
  EXPECT_EQ(r.glyph_bytes, 5u);
}

}  // namespace
