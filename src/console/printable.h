#pragma once
// Text from the board's files made fit to print, so that none of it can act
// on a terminal as a control code: for --check's report and --json's strings.

#include <string>
#include <string_view>

// Door-file text, in the PC's character set, as UTF-8 with every byte shown
// as the PC shows it: a control byte becomes its symbol (ESC a left arrow).
std::string cp437_glyphs(std::string_view bytes);

// Door-file text as UTF-8 characters for a JSON string: as cp437_glyphs, but
// the control bytes (0x00-0x1F, 0x7F) stay those characters, for the JSON
// writer to escape.
std::string cp437_characters(std::string_view bytes);

// A name from sysop.cfg as the system spells it: UTF-8 is kept; a control
// character (C0, DEL or C1) or a byte that is not part of UTF-8 shows as its
// PC symbol.
std::string path_text(std::string_view bytes);

// The columns text takes on a terminal, counting one for each character.
std::size_t text_columns(std::string_view utf8);
