#include "shell/terminal_choice.h"

#include <gtest/gtest.h>

namespace {

// The first rule that applies wins: the option, then a TERM of the PC's
// character set, then the locale's codeset.
TEST(TerminalChoice, CharacterSet) {
  struct Case {
    const char* name;
    CharsetChoice forced;
    const char* term;
    const char* codeset;
    Charset charset;
  };
  const Case cases[] = {
      {"a UTF-8 locale", CharsetChoice::automatic, "xterm", "UTF-8", Charset::utf8},
      {"utf8 spelt without the dash", CharsetChoice::automatic, "xterm", "utf8", Charset::utf8},
      {"the C locale", CharsetChoice::automatic, "xterm", "ANSI_X3.4-1968", Charset::ascii},
      {"Latin-1", CharsetChoice::automatic, "xterm", "ISO-8859-1", Charset::ascii},
      {"no locale at all", CharsetChoice::automatic, "", "", Charset::ascii},
      {"a CP437 locale", CharsetChoice::automatic, "linux", "IBM437", Charset::cp437},
      {"CP437 by its other name", CharsetChoice::automatic, "linux", "CP437", Charset::cp437},
      {"SyncTERM", CharsetChoice::automatic, "syncterm", "UTF-8", Charset::cp437},
      {"ansi", CharsetChoice::automatic, "ansi", "ANSI_X3.4-1968", Charset::cp437},
      {"ansi-bbs", CharsetChoice::automatic, "ansi-bbs", "UTF-8", Charset::cp437},
      {"NetRunner", CharsetChoice::automatic, "ansi-256color", "UTF-8", Charset::cp437},
      {"pcansi", CharsetChoice::automatic, "pcansi", "UTF-8", Charset::cp437},
      {"a pcansi variant", CharsetChoice::automatic, "pcansi-25", "UTF-8", Charset::cp437},
      {"FreeBSD's console", CharsetChoice::automatic, "cons25", "UTF-8", Charset::cp437},
      {"a name that only starts like one", CharsetChoice::automatic, "ansiterm", "UTF-8",
       Charset::utf8},
      {"forced utf8 over a CP437 terminal", CharsetChoice::utf8, "syncterm", "", Charset::utf8},
      {"forced cp437 over a UTF-8 locale", CharsetChoice::cp437, "xterm", "UTF-8", Charset::cp437},
      {"forced ascii over a UTF-8 locale", CharsetChoice::ascii, "xterm", "UTF-8", Charset::ascii},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_charset(c.forced, c.term, c.codeset), c.charset);
  }
}

// The option, then COLORTERM, then a TERM of 256 colours or xterm's.
TEST(TerminalChoice, Colours) {
  struct Case {
    const char* name;
    ColourChoice forced;
    const char* colorterm;
    const char* term;
    ColourMode mode;
  };
  const Case cases[] = {
      {"COLORTERM truecolor", ColourChoice::automatic, "truecolor", "linux", ColourMode::truecolor},
      {"COLORTERM 24bit", ColourChoice::automatic, "24bit", "", ColourMode::truecolor},
      {"another COLORTERM", ColourChoice::automatic, "rxvt", "linux", ColourMode::sixteen},
      {"a 256-colour TERM", ColourChoice::automatic, "", "screen-256color", ColourMode::palette256},
      {"NetRunner", ColourChoice::automatic, "", "ansi-256color", ColourMode::palette256},
      {"plain xterm", ColourChoice::automatic, "", "xterm", ColourMode::palette256},
      {"an xterm variant", ColourChoice::automatic, "", "xterm-color", ColourMode::palette256},
      {"a name that only starts like xterm", ColourChoice::automatic, "", "xterms",
       ColourMode::sixteen},
      {"the Linux console", ColourChoice::automatic, "", "linux", ColourMode::sixteen},
      {"GNU screen", ColourChoice::automatic, "", "screen", ColourMode::sixteen},
      {"no TERM", ColourChoice::automatic, "", "", ColourMode::sixteen},
      {"forced 16 over truecolor", ColourChoice::sixteen, "truecolor", "xterm",
       ColourMode::sixteen},
      {"forced 256", ColourChoice::palette256, "", "linux", ColourMode::palette256},
      {"forced truecolor", ColourChoice::truecolor, "", "linux", ColourMode::truecolor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_colours(c.forced, c.colorterm, c.term), c.mode);
  }
}

TEST(TerminalChoice, OnlyADumbTerminalIsRefused) {
  EXPECT_EQ(unusable_terminal("dumb"),
            "nodewatch: this terminal (TERM=dumb) cannot move its cursor\n");
  for (const char* term : {"xterm", "", "vt100", "dumber"}) EXPECT_EQ(unusable_terminal(term), "");
}

}  // namespace
