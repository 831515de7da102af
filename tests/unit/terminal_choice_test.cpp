/*
 * Checks how a session's character set, colour mode and blinking are chosen, and which terminal is
 * turned away. The choosers take the option and the TERM, locale and COLORTERM values as
 * arguments, so their tests are tables of inputs with the answer expected. The tests of
 * terminfo_colours and locale_codeset work on the process's real environment instead: they change
 * TERMINFO and LC_ALL and put the old value back at the end. Rows are checked with EXPECT under a
 * SCOPED_TRACE, so a wrong row is named and the rest still run.
 */
#include "terminal/terminal_choice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// The first rule that applies wins: the option, then a TERM of the PC's
// character set, then the locale's codeset.
TEST(TerminalChoice, CharacterSet) {
  struct Case {
    const char* name;
    // Empty when no option was given; a value here has to win over both term and codeset.
    std::optional<Charset> forced;
    const char* term;
    // Spelt as the C library reports it, which is why plain ASCII appears under glibc's name for
    // it, ANSI_X3.4-1968.
    const char* codeset;
    Charset charset;
  };
  // The rows want a PC terminal's name matched whole or up to a dash: ansi-bbs and pcansi-25
  // count, while ansiterm does not and falls through to its UTF-8 codeset. A codeset that is
  // neither UTF-8 nor CP437, such as ISO-8859-1, ends at ascii.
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

// The option, then COLORTERM, then what terminfo says, then a TERM named for
// 256 colours or xterm's.
TEST(TerminalChoice, Colours) {
  struct Case {
    const char* name;
    std::optional<ColourMode> forced;
    // Of the values tried, truecolor and 24bit settle the mode; rxvt says nothing of depth, so its
    // row goes on to the later rules.
    const char* colorterm;
    const char* term;
    int terminfo;  // colours in the terminal database, -1 for none known
    ColourMode mode;
  };
  // A terminfo count below 256 does not end the search: xterm with 8 still gets palette256 by its
  // name, while screen with 8 and rxvt-unicode with 88 match no name rule and get sixteen. A
  // larger count gives no more than palette256, as the 16777216 of xterm-direct shows.
  const Case cases[] = {
      {"COLORTERM truecolor", std::nullopt, "truecolor", "linux", 8, ColourMode::truecolor},
      {"COLORTERM 24bit", std::nullopt, "24bit", "", -1, ColourMode::truecolor},
      {"another COLORTERM", std::nullopt, "rxvt", "linux", 8, ColourMode::sixteen},
      {"a 256-colour TERM", std::nullopt, "", "screen-256color", 256, ColourMode::palette256},
      {"terminfo's 256 for any name", std::nullopt, "", "vte", 256, ColourMode::palette256},
      {"terminfo's direct colour", std::nullopt, "", "xterm-direct", 16777216,
       ColourMode::palette256},
      {"terminfo's 88 is not enough", std::nullopt, "", "rxvt-unicode", 88, ColourMode::sixteen},
      {"a 256-colour name terminfo lacks", std::nullopt, "", "ansi-256color", -1,
       ColourMode::palette256},
      {"plain xterm, 8 in terminfo", std::nullopt, "", "xterm", 8, ColourMode::palette256},
      {"an xterm variant", std::nullopt, "", "xterm-color", 8, ColourMode::palette256},
      {"a name that only starts like xterm", std::nullopt, "", "xterms", -1, ColourMode::sixteen},
      {"the Linux console", std::nullopt, "", "linux", 8, ColourMode::sixteen},
      {"GNU screen", std::nullopt, "", "screen", 8, ColourMode::sixteen},
      {"mlterm's own TERM", std::nullopt, "", "mlterm", 8, ColourMode::sixteen},
      {"no TERM", std::nullopt, "", "", -1, ColourMode::sixteen},
      {"forced 16 over truecolor", ColourMode::sixteen, "truecolor", "xterm", 256,
       ColourMode::sixteen},
      {"forced 16 over terminfo's 256", ColourMode::sixteen, "", "vte", 256, ColourMode::sixteen},
      {"forced 256", ColourMode::palette256, "", "linux", 8, ColourMode::palette256},
      {"forced truecolor", ColourMode::truecolor, "", "linux", 8, ColourMode::truecolor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_colours(c.forced, c.colorterm, c.term, c.terminfo), c.mode);
  }
}

// Terminals that name themselves in their environment get the colours they
// draw, whatever their TERM's entry says, but not through a multiplexer,
// whose own colours count (the variables are the outer terminal's), and
// never over the option or COLORTERM.
TEST(TerminalChoice, ColoursATerminalSaysOfItself) {
  struct Case {
    const char* name;
    // Each row sets one field by name; the others keep their defaults.
    TerminalSays says;
    const char* term;
    int terminfo;
    std::optional<ColourMode> forced;
    ColourMode mode;
  };
  // VTE_VERSION is compared as a number: 3600 earns truecolor, 3405 does not, and xterm's name
  // then gives palette256. Text that is no number, or twenty nines, which 64 bits cannot hold,
  // must not pass for a recent version, yet still gives 256 colours where the database says 8. A
  // multiplexer is known by its TERM, screen or tmux with or without a suffix, so mlterm's
  // variable under a screen of 8 colours ends at sixteen.
  const Case cases[] = {
      {"mlterm as Debian ships it", {.mlterm = "3.9.0"}, "mlterm", 8, {}, ColourMode::truecolor},
      {"mlterm saying xterm", {.mlterm = "3.9.0"}, "xterm", 8, {}, ColourMode::truecolor},
      {"GNOME Terminal", {.vte_version = "7006"}, "xterm-256color", 256, {}, ColourMode::truecolor},
      {"VTE 0.36, the first with 24 bits",
       {.vte_version = "3600"},
       "xterm",
       8,
       {},
       ColourMode::truecolor},
      {"an older VTE", {.vte_version = "3405"}, "xterm", 8, {}, ColourMode::palette256},
      {"a VTE_VERSION that is no number",
       {.vte_version = "new"},
       "vte",
       8,
       {},
       ColourMode::palette256},
      {"a VTE_VERSION too long for a number",
       {.vte_version = "99999999999999999999"},
       "vte",
       8,
       {},
       ColourMode::palette256},
      {"Konsole", {.konsole_version = "230805"}, "konsole", 8, {}, ColourMode::truecolor},
      {"iTerm2", {.term_program = "iTerm.app"}, "xterm-256color", 256, {}, ColourMode::truecolor},
      {"Apple's Terminal has 256",
       {.term_program = "Apple_Terminal"},
       "nsterm",
       8,
       {},
       ColourMode::palette256},
      {"a TERM_PROGRAM not known",
       {.term_program = "SomeTerm"},
       "linux",
       8,
       {},
       ColourMode::sixteen},
      {"tmux's own TERM_PROGRAM",
       {.term_program = "tmux"},
       "tmux-256color",
       256,
       {},
       ColourMode::palette256},
      {"mlterm's variable inside GNU screen",
       {.mlterm = "3.9.0"},
       "screen",
       8,
       {},
       ColourMode::sixteen},
      {"VTE's inside tmux",
       {.vte_version = "7006"},
       "tmux-256color",
       256,
       {},
       ColourMode::palette256},
      {"Konsole's inside screen of 256",
       {.konsole_version = "230805"},
       "screen.xterm-256color",
       256,
       {},
       ColourMode::palette256},
      {"--colors over mlterm's",
       {.mlterm = "3.9.0"},
       "mlterm",
       8,
       ColourMode::sixteen,
       ColourMode::sixteen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_colours(c.forced, "", c.term, c.terminfo, c.says), c.mode);
  }
}

// A terminal database of our own, made with tic, in place of the system's.
class OwnTerminfo {
 public:
  // The environment is changed even when tic fails, so the destructor has the same work to do
  // either way.
  explicit OwnTerminfo(const std::string& source) {
    dir_.write("entries.src", source);
    // The -o option sends the compiled entries to the temporary directory rather than to the
    // user's or the system's database. The quotes keep a path with spaces in one piece for the
    // shell.
    const std::string tic = "tic -x -o '" + dir_.path() + "' '" + (dir_ / "entries.src") + "'";
    // A shell that cannot find tic also returns a nonzero status, so a missing tool and a rejected
    // source both leave ok_ false.
    ok_ = std::system(tic.c_str()) == 0;
    const char* old = std::getenv("TERMINFO");
    // Kept apart from the value so that a variable that was unset can be told from one that was
    // set but empty.
    had_ = old != nullptr;
    // Copied now because the setenv below may invalidate the pointer getenv gave.
    if (had_) old_ = old;
    setenv("TERMINFO", dir_.path().c_str(), 1);
  }
  // The body runs before dir_ is destroyed, so TERMINFO has stopped naming the directory by the
  // time its owner goes.
  ~OwnTerminfo() {
    if (had_)
      setenv("TERMINFO", old_.c_str(), 1);
    else
      unsetenv("TERMINFO");
  }
  // A constructor cannot use ASSERT_TRUE, which returns from the function it is in, so the outcome
  // is kept for the test to check.
  bool ok() const { return ok_; }

 private:
  TempDir dir_;
  bool ok_ = false;
  bool had_ = false;
  std::string old_;
};

// The number of colours is the database's, read from its real files: the
// system's entries (ncurses-base has these on every Debian) and ones of our
// own from TERMINFO, where the system's are looked for next.
TEST(TerminalChoice, ColoursFromTheTerminalDatabase) {
  // One terminfo source of three entries: a name, a description after the bar, then the
  // capabilities. The last has no colors at all, to tell an entry without a count from an entry
  // that is absent.
  OwnTerminfo own(
      "nw-wide|a terminal of many colours, colors#256, cols#80,\n"
      "nw-narrow|a terminal of a few, colors#88,\n"
      "nw-plain|a terminal that says nothing of colours, cols#80,\n");
  // Returning here still runs the destructor of own, so TERMINFO is restored on this path too.
  ASSERT_TRUE(own.ok()) << "tic could not build the entries";
  struct Case {
    const char* term;
    int colours;
  };
  // An entry without colours, an unknown name and an empty one give the same -1. A name with
  // slashes must give it too, not be followed as a path out of the database. The 8 for xterm is
  // the database's bare figure; raising it to 256 is left to choose_colours.
  const Case cases[] = {
      {"nw-wide", 256},
      {"nw-narrow", 88},
      {"nw-plain", -1},
      {"xterm-256color", 256},
      {"xterm", 8},
      {"screen", 8},
      {"rxvt-unicode", 88},
      {"linux", 8},
      {"no-such-terminal", -1},
      {"", -1},
      {"../../etc/passwd", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(terminfo_colours(c.term), c.colours);
  }
}

// The locale's character set is read without the program's own locale
// changing, and its tables (C.UTF-8's are a file of their own) are no
// longer mapped once it is read.
TEST(TerminalChoice, TheLocalesCharacterSetLeavesNothingBehind) {
  const char* old = std::getenv("LC_ALL");
  // A copy, since setenv in the loop may invalidate old; after that old is tested for null but not
  // read through.
  const std::string had = old ? old : "";
  struct Case {
    const char* locale;
    const char* codeset;
  };
  // A locale that does not exist gives an empty codeset rather than that of the C locale.
  const Case cases[] = {{"C.UTF-8", "UTF-8"}, {"C", "ANSI_X3.4-1968"}, {"no_SUCH.locale", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // LC_ALL outranks LC_CTYPE and LANG, so the row decides the locale whatever else the
    // environment holds.
    setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(locale_codeset(), c.codeset);
    // A null second argument only asks; a C++ program is in the C locale until something sets
    // another.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    // On Linux this file lists what is mapped with its path, so a locale still loaded from its
    // file would show its LC_CTYPE here.
    EXPECT_EQ(read_file("/proc/self/maps").find("LC_CTYPE"), std::string::npos);
  }
  if (old)
    setenv("LC_ALL", had.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// The option, then soft for the terminals that do not blink.
TEST(TerminalChoice, Blink) {
  struct Case {
    const char* term;
    std::optional<BlinkMode> forced;
    BlinkMode mode;
  };
  // Names with a suffix, such as putty-256color, go with their family. The option wins in both
  // directions: soft on xterm, and the terminal's own blink on rxvt-unicode-256color.
  const Case cases[] = {
      {"rxvt-unicode-256color", std::nullopt, BlinkMode::soft},
      {"rxvt-unicode", std::nullopt, BlinkMode::soft},
      {"rxvt", std::nullopt, BlinkMode::soft},
      {"putty", std::nullopt, BlinkMode::soft},
      {"putty-256color", std::nullopt, BlinkMode::soft},
      {"xterm", std::nullopt, BlinkMode::terminal},
      {"xterm-256color", std::nullopt, BlinkMode::terminal},
      {"mlterm", std::nullopt, BlinkMode::terminal},
      {"linux", std::nullopt, BlinkMode::terminal},
      {"", std::nullopt, BlinkMode::terminal},
      {"xterm", BlinkMode::soft, BlinkMode::soft},
      {"rxvt-unicode-256color", BlinkMode::terminal, BlinkMode::terminal},
  };
  for (const Case& c : cases) {
    // Two TERMs appear both with and without the option, so the suffix tells their rows apart.
    SCOPED_TRACE(std::string(c.term) + (c.forced ? " forced" : ""));
    EXPECT_EQ(choose_blink(c.forced, c.term), c.mode);
  }
}

// The answer is a whole message, line end included, or an empty string for a terminal that can be
// used. The match is on the full name: dumber passes, and so does an empty TERM.
TEST(TerminalChoice, OnlyADumbTerminalIsRefused) {
  EXPECT_EQ(unusable_terminal("dumb"),
            "nodewatch: this terminal (TERM=dumb) cannot move its cursor\n");
  for (const char* term : {"xterm", "", "vt100", "dumber"}) EXPECT_EQ(unusable_terminal(term), "");
}

}  // namespace
