/*
 * Checks how bytes become text to show: path_text keeps well-formed UTF-8 and turns controls and
 * broken sequences into CP437 glyphs byte by byte, while the cp437 functions read each byte as one
 * character.
 */
#include "console/printable.h"

#include <gtest/gtest.h>

namespace {

// Names from sysop.cfg keep their UTF-8; nothing that a terminal would take
// for a control gets through.
TEST(Printable, PathsKeepUtf8AndShowControlsAsGlyphs) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: unsplit, \x9b
  // would swallow the 1.
  const Case cases[] = {
      {"ASCII", "/srv/bbs/sem/", "/srv/bbs/sem/"},
      {"UTF-8 letters", "/home/j\xc3\xbcrgen/\xe2\x82\xac/\xf0\x9f\x90\xa2/",
       "/home/j\xc3\xbcrgen/\xe2\x82\xac/\xf0\x9f\x90\xa2/"},
      {"ESC, BEL, tab, DEL", "a\x1b[2J\a\t\x7f", "a\u2190[2J\u2022\u25cb\u2302"},
      {"C1 CSI as UTF-8",
       "a\xc2\x9b"
       "1m",
       "a\u252c\u00a2"
       "1m"},
      {"a lone CP437 byte",
       "C:\\N\x81"
       "1\\",
       "C:\\N\u00fc"
       "1\\"},
      {"a sequence cut short", "a\xe2\x82", "a\u0393\u00e9"},
      {"an overlong slash", "\xc0\xaf", "\u2514\u00bb"},
      {"a surrogate", "\xed\xa0\x80", "\u03c6\u00e1\u00c7"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\u2320\u00c9\u00c7\u00c7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_text(c.bytes), c.shown);
  }
}

TEST(Printable, DoorFileTextIsThePcsCharacterSet) {
  const std::string text = "\x1b[2J\a\x81\x7fOK";
  EXPECT_EQ(cp437_glyphs(text), "\u2190[2J\u2022\u00fc\u2302OK");
  // Here ESC, BEL and DEL stay controls; only byte 0x81 changes.
  EXPECT_EQ(cp437_characters(text), "\x1b[2J\a\u00fc\x7fOK");
  EXPECT_EQ(text_columns("\u2190[2J\u2022\u00fc"), 6u);
}

}  // namespace
