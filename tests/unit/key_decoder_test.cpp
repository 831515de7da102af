#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> decode(const std::string& bytes, bool pause_at_end) {
  KeyDecoder d;
  for (char c : bytes) d.feed(static_cast<std::uint8_t>(c));
  if (pause_at_end) d.flush();
  std::vector<int> keys;
  while (d.has_key()) keys.push_back(d.pop());
  return keys;
}

TEST(KeyDecoder, Keystrokes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"plain letters", "qN", {'q', 'N'}},
      {"arrow key", "\x1b[A", {0}},
      {"arrow then letter", "\x1b[Dq", {0, 'q'}},
      {"function key with parameters", "\x1b[15;5~y", {0, 'y'}},
      {"application-mode arrow", "\x1bOA", {0}},
      {"function key F1",
       "\x1bOP"
       "n",
       {0, 'n'}},
      {"lone Escape after a pause", "\x1b", {27}},
      {"Escape twice", "\x1b\x1b", {27, 27}},
      {"Escape then a letter: two keystrokes, however close", "\x1bq", {27, 'q'}},
      {"Escape then a control key", "\x1b\r", {27, '\r'}},
      {"Escape then a UTF-8 character", "\x1b\xc3\xa9", {27, 0}},
      {"UTF-8 character is one keystroke", "\xc3\xa9q", {0, 'q'}},
      {"three-byte UTF-8", "\xe2\x82\xac", {0}},
      {"broken UTF-8 then a letter", "\xc3q", {0, 'q'}},
      {"stray continuation byte", "\x80q", {0, 'q'}},
      {"control keys are their bytes", "\r\x03", {'\r', 3}},
      {"a broken sequence ends at a control byte", "\x1b[12\rq", {0, '\r', 'q'}},
      {"unfinished sequence after a pause", "\x1b[1;", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes, true), c.keys);
  }
}

// What a terminal sends unasked or in answer is taken whole and is no
// keystroke; the keys around it stay as they were.
TEST(KeyDecoder, TerminalRepliesAreNoKeystrokes) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"primary device attributes", "\x1b[?64;1;2;6;9;15;18;21;22c"},
      {"secondary device attributes", "\x1b[>41;371;0c"},
      {"SyncTERM's device attributes", "\x1b[=67;84;101;114;109;1;316c"},
      {"cursor position", "\x1b[24;80R"},
      {"extended cursor position", "\x1b[?24;80;1R"},
      {"device status: ready", "\x1b[0n"},
      {"focus in", "\x1b[I"},
      {"focus out", "\x1b[O"},
      {"X10 mouse press", "\x1b[M !!"},
      {"X10 mouse with bytes past 0x7F", "\x1b[M\x20\xff\xc3"},
      {"X10 mouse with an Escape and a q as its position", "\x1b[M \x1bq"},
      {"SGR mouse press", "\x1b[<0;12;5M"},
      {"SGR mouse release", "\x1b[<0;12;5m"},
      {"urxvt mouse", "\x1b[32;12;5M"},
      {"bracketed paste begins", "\x1b[200~"},
      {"bracketed paste ends", "\x1b[201~"},
      {"several replies at once", "\x1b[?6c\x1b[1;1R\x1b[0n\x1b[I"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes, true), std::vector<int>{});
    EXPECT_EQ(decode("a" + c.bytes + "q", true), (std::vector<int>{'a', 'q'}));
  }
  // A paste's own text is typed keys; only its markers go.
  EXPECT_EQ(decode("\x1b[200~hi\x1b[201~", true), (std::vector<int>{'h', 'i'}));
  // Keys that look like replies but are not.
  EXPECT_EQ(decode("\x1b[2~\x1b[1;5C\x1b[c", true), (std::vector<int>{0, 0, 0}));
  // A reply cut off by a pause leaves nothing behind.
  EXPECT_EQ(decode("\x1b[?64;1", true), std::vector<int>{});
  EXPECT_EQ(decode("\x1b[M!", true), std::vector<int>{});
}

TEST(KeyDecoder, UnfinishedSequenceWaitsForMore) {
  KeyDecoder d;
  d.feed(0x1B);
  EXPECT_FALSE(d.has_key());
  EXPECT_TRUE(d.partial());
  d.feed('[');
  d.feed('B');
  EXPECT_EQ(d.pop(), 0);
  EXPECT_FALSE(d.partial());
}

TEST(KeyDecoder, EndlessInputStaysBounded) {
  KeyDecoder d;
  for (int i = 0; i < 100000; ++i) d.feed('x');
  int n = 0;
  while (d.has_key()) {
    d.pop();
    ++n;
  }
  EXPECT_EQ(n, KeyDecoder::queue_size);
  d.feed(0x1B);
  d.feed('[');
  for (int i = 0; i < 100000; ++i) d.feed('1');  // a sequence that never ends
  EXPECT_FALSE(d.has_key());
  d.feed('~');
  EXPECT_EQ(d.pop(), 0);
}

}  // namespace
