#include "terminal/terminal_choice.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>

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

ColourMode choose_colours(std::optional<ColourMode> forced, std::string_view colorterm,
                          std::string_view term) {
  if (forced) return *forced;
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourMode::truecolor;
  if (term.find("256color") != std::string_view::npos || term == "xterm" ||
      term.starts_with("xterm-"))
    return ColourMode::palette256;
  return ColourMode::sixteen;
}

std::string locale_codeset() {
  // Only long enough to read the name: the program's own text handling
  // (upper-casing a key, reading numbers) stays that of the C locale.
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "")) {
    const char* name = nl_langinfo(CODESET);
    if (name) codeset = name;
  }
  std::setlocale(LC_CTYPE, "C");
  return codeset;
}

TerminalEncoding choose_terminal_encoding(std::optional<Charset> charset,
                                          std::optional<ColourMode> colours) {
  TerminalEncoding e;
  e.charset = choose_charset(charset, env("TERM"), locale_codeset());
  e.colours = choose_colours(colours, env("COLORTERM"), env("TERM"));
  return e;
}

std::string unusable_terminal(std::string_view term) {
  if (term != "dumb") return {};
  return "nodewatch: this terminal (TERM=dumb) cannot move its cursor\n";
}
