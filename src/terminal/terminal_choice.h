#pragma once
// How the monitor's screen reaches the user's terminal, decided once at
// start-up from the command line, then the environment (TERM, COLORTERM),
// the terminal database and the locale's character set.

#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal_encoding.h"

// --charset, else a TERM that names a terminal of the PC's character set,
// else the locale's codeset: UTF-8 gives utf8, IBM437 or CP437 cp437, and
// anything else ascii.
Charset choose_charset(std::optional<Charset> forced, std::string_view term,
                       std::string_view codeset);
// What a terminal says of itself in variables of its own, each empty when
// unset: MLTERM (mlterm's version), VTE_VERSION (GNOME Terminal, Tilix and
// the other terminals built on VTE), KONSOLE_VERSION and TERM_PROGRAM
// (iTerm2, WezTerm, VS Code, Apple's Terminal and others).
struct TerminalSays {
  std::string_view mlterm = {};
  std::string_view vte_version = {};
  std::string_view konsole_version = {};
  std::string_view term_program = {};
};

// The colours a terminal that names itself has, or none when it does not
// name itself or TERM says a multiplexer (GNU screen, tmux) stands between:
// that one's colours count, and the variables are the outer terminal's.
std::optional<ColourMode> colours_it_says(const TerminalSays& says, std::string_view term);

// --colors, else COLORTERM truecolor or 24bit, else what the terminal says
// of itself (colours_it_says), else a TERM that the terminal database gives
// 256 colours or more (terminfo_colours, -1 for none known), else a TERM
// named for 256 colours (or xterm, which has had them for decades), else 16
// colours.
ColourMode choose_colours(std::optional<ColourMode> forced, std::string_view colorterm,
                          std::string_view term, int terminfo_colours = -1,
                          const TerminalSays& says = {});

// How many colours the terminal database (terminfo) gives term, or -1 when
// it has no such terminal or says nothing of its colours.
int terminfo_colours(const std::string& term);

// --blink, else soft for a TERM of a terminal that does not blink
// (rxvt-unicode, PuTTY), else the terminal's own.
BlinkMode choose_blink(std::optional<BlinkMode> forced, std::string_view term);

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), as
// nl_langinfo(CODESET) names it. The program's own locale stays "C".
std::string locale_codeset();

// The choice for this run: what the command line forced, else the environment.
TerminalEncoding choose_terminal_encoding(std::optional<Charset> charset,
                                          std::optional<ColourMode> colours,
                                          std::optional<BlinkMode> blink = std::nullopt);

// The message for a terminal the monitor cannot draw on (TERM=dumb), or an
// empty string.
std::string unusable_terminal(std::string_view term);
