#include "terminal/terminal_choice.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

// Last: the terminal database's header defines its capabilities' names as
// macros.
#include <term.h>

namespace {

std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Terminals of the BBS world that take one byte per cell: SyncTERM,
// NetRunner (ansi-256color), the ANSI.SYS-like entries and FreeBSD's
// console.
bool cp437_terminal(std::string_view term) {
  constexpr std::string_view names[] = {"syncterm",      "ansi",   "ansi-bbs",
                                        "ansi-256color", "pcansi", "cons25"};
  for (std::string_view n : names)
    if (term == n) return true;
  return term.starts_with("pcansi-");
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

Charset choose_charset(std::optional<Charset> forced, std::string_view term,
                       std::string_view codeset) {
  if (forced) return *forced;
  if (cp437_terminal(term)) return Charset::cp437;
  if (same_name(codeset, "UTF-8") || same_name(codeset, "UTF8")) return Charset::utf8;
  if (same_name(codeset, "IBM437") || same_name(codeset, "CP437")) return Charset::cp437;
  return Charset::ascii;
}

std::optional<ColourMode> colours_it_says(const TerminalSays& says, std::string_view term) {
  if (term.starts_with("screen") || term.starts_with("tmux")) return std::nullopt;
  // mlterm and Konsole have drawn 24-bit colours for longer than they have
  // exported these variables.
  if (!says.mlterm.empty() || !says.konsole_version.empty()) return ColourMode::truecolor;
  if (!says.vte_version.empty()) {
    // VTE_VERSION is major * 10000 + minor * 100 + micro; 24-bit colours came
    // with VTE 0.36 (3600). Any VTE has 256.
    int version = 0;
    for (char ch : says.vte_version) {
      if (ch < '0' || ch > '9' || version > 1000000) return ColourMode::palette256;
      version = version * 10 + (ch - '0');
    }
    return version >= 3600 ? ColourMode::truecolor : ColourMode::palette256;
  }
  struct Program {
    std::string_view name;
    ColourMode colours;
  };
  constexpr Program programs[] = {
      {"iTerm.app", ColourMode::truecolor},    {"WezTerm", ColourMode::truecolor},
      {"vscode", ColourMode::truecolor},       {"Hyper", ColourMode::truecolor},
      {"mintty", ColourMode::truecolor},       {"ghostty", ColourMode::truecolor},
      {"WarpTerminal", ColourMode::truecolor}, {"Apple_Terminal", ColourMode::palette256},
  };
  for (const Program& p : programs)
    if (says.term_program == p.name) return p.colours;
  return std::nullopt;
}

ColourMode choose_colours(std::optional<ColourMode> forced, std::string_view colorterm,
                          std::string_view term, int terminfo_colours, const TerminalSays& says) {
  if (forced) return *forced;
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourMode::truecolor;
  if (const std::optional<ColourMode> said = colours_it_says(says, term)) return *said;
  if (terminfo_colours >= 256 || term.find("256color") != std::string_view::npos ||
      term == "xterm" || term.starts_with("xterm-"))
    return ColourMode::palette256;
  return ColourMode::sixteen;
}

int terminfo_colours(const std::string& term) {
  if (term.empty()) return -1;
  // The entry is read only to ask it one number, then freed; the terminal
  // itself is neither asked nor touched (no descriptor is given).
  TERMINAL* const before = cur_term;
  int error = 0;
  if (setupterm(term.c_str(), -1, &error) != 0) {
    set_curterm(before);
    return -1;
  }
  const int colours = tigetnum("colors");
  TERMINAL* const entry = set_curterm(before);
  del_curterm(entry);
  return colours >= 0 ? colours : -1;
}

BlinkMode choose_blink(std::optional<BlinkMode> forced, std::string_view term) {
  if (forced) return *forced;
  // rxvt-unicode (and the rxvt it grew from) show blinking text steady, and
  // so does PuTTY unless its "Enable blinking text" is set, which it is not
  // by default. rxvt-unicode says so in TERM; PuTTY only when its
  // terminal-type string is changed ("xterm" by default).
  if (term.starts_with("rxvt") || term.starts_with("putty")) return BlinkMode::soft;
  return BlinkMode::terminal;
}

std::string locale_codeset() {
  // The user's locale as a value of its own, only long enough to read the
  // name: the program's own text handling (upper-casing a key, reading
  // numbers) stays that of the C locale, and the locale's tables, once
  // freed, are unmapped again (those from a file of their own; some 130 KiB
  // resident for C.UTF-8).
  std::string codeset;
  if (const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    if (const char* name = nl_langinfo_l(CODESET, user)) codeset = name;
    freelocale(user);
  }
  return codeset;
}

TerminalEncoding choose_terminal_encoding(std::optional<Charset> charset,
                                          std::optional<ColourMode> colours,
                                          std::optional<BlinkMode> blink) {
  const std::string term(env("TERM"));
  TerminalEncoding e;
  e.charset = choose_charset(charset, term, locale_codeset());
  const TerminalSays says{env("MLTERM"), env("VTE_VERSION"), env("KONSOLE_VERSION"),
                          env("TERM_PROGRAM")};
  e.colours =
      choose_colours(colours, env("COLORTERM"), term, colours ? -1 : terminfo_colours(term), says);
  e.blink = choose_blink(blink, term);
  return e;
}

std::string unusable_terminal(std::string_view term) {
  if (term != "dumb") return {};
  return "nodewatch: this terminal (TERM=dumb) cannot move its cursor\n";
}
