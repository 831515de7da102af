#include "terminal/terminal_choice.h"

#include <gtest/gtest.h>

namespace {

// The first rule that applies wins: the option, then a TERM of the PC's
// character set, then the locale's codeset.
TEST(TerminalChoice, CharacterSet) {
  struct Case {
    const char* name;
    std::optional<Charset> forced;
    const char* term;
    const char* codeset;
    Charset charset;
  };
  const Case cases[] = {
      {"a UTF-8 locale", std::nullopt, "xterm", "UTF-8", Charset::utf8},
      {"utf8 spelt without the dash", std::nullopt, "xterm", "utf8", Charset::utf8},
      {"the C locale", std::nullopt, "xterm", "ANSI_X3.4-1968", Charset::ascii},
      {"Latin-1", std::nullopt, "xterm", "ISO-8859-1", Charset::ascii},
      {"no locale at all", std::nullopt, "", "", Charset::ascii},
      {"a CP437 locale", std::nullopt, "linux", "IBM437", Charset::cp437},
      {"CP437 by its other name", std::nullopt, "linux", "CP437", Charset::cp437},
      {"SyncTERM", std::nullopt, "syncterm", "UTF-8", Charset::cp437},
      {"ansi", std::nullopt, "ansi", "ANSI_X3.4-1968", Charset::cp437},
      {"ansi-bbs", std::nullopt, "ansi-bbs", "UTF-8", Charset::cp437},
      {"NetRunner", std::nullopt, "ansi-256color", "UTF-8", Charset::cp437},
      {"pcansi", std::nullopt, "pcansi", "UTF-8", Charset::cp437},
      {"a pcansi variant", std::nullopt, "pcansi-25", "UTF-8", Charset::cp437},
      {"FreeBSD's console", std::nullopt, "cons25", "UTF-8", Charset::cp437},
      {"a name that only starts like one", std::nullopt, "ansiterm", "UTF-8", Charset::utf8},
      {"forced utf8 over a CP437 terminal", Charset::utf8, "syncterm", "", Charset::utf8},
      {"forced cp437 over a UTF-8 locale", Charset::cp437, "xterm", "UTF-8", Charset::cp437},
      {"forced ascii over a UTF-8 locale", Charset::ascii, "xterm", "UTF-8", Charset::ascii},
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
    std::optional<ColourMode> forced;
    const char* colorterm;
    const char* term;
    ColourMode mode;
  };
  const Case cases[] = {
      {"COLORTERM truecolor", std::nullopt, "truecolor", "linux", ColourMode::truecolor},
      {"COLORTERM 24bit", std::nullopt, "24bit", "", ColourMode::truecolor},
      {"another COLORTERM", std::nullopt, "rxvt", "linux", ColourMode::sixteen},
      {"a 256-colour TERM", std::nullopt, "", "screen-256color", ColourMode::palette256},
      {"NetRunner", std::nullopt, "", "ansi-256color", ColourMode::palette256},
      {"plain xterm", std::nullopt, "", "xterm", ColourMode::palette256},
      {"an xterm variant", std::nullopt, "", "xterm-color", ColourMode::palette256},
      {"a name that only starts like xterm", std::nullopt, "", "xterms", ColourMode::sixteen},
      {"the Linux console", std::nullopt, "", "linux", ColourMode::sixteen},
      {"GNU screen", std::nullopt, "", "screen", ColourMode::sixteen},
      {"no TERM", std::nullopt, "", "", ColourMode::sixteen},
      {"forced 16 over truecolor", ColourMode::sixteen, "truecolor", "xterm", ColourMode::sixteen},
      {"forced 256", ColourMode::palette256, "", "linux", ColourMode::palette256},
      {"forced truecolor", ColourMode::truecolor, "", "linux", ColourMode::truecolor},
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
