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
      {"Escape then P after a pause: no string begun", "\x1bP", {27, 'P'}},
      {"Escape then ] after a pause", "\x1b]", {27, ']'}},
      {"Escape, P, Escape: keys, not a string", "\x1bP\x1bq", {27, 'P', 27, 'q'}},
      {"Escape then a UTF-8 character", "\x1b\xc3\xa9", {27, 0}},
      {"UTF-8 character is one keystroke", "\xc3\xa9q", {0, 'q'}},
      {"three-byte UTF-8", "\xe2\x82\xac", {0}},
      {"four-byte UTF-8 (an emoji) is one keystroke", "\xf0\x9f\x98\x80q", {0, 'q'}},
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
      {"mode report", "\x1b[?2004;2$y"},
      {"ANSI mode report", "\x1b[4;2$y"},
      {"keyboard flags", "\x1b[?1u"},
      {"window size in characters", "\x1b[8;25;80t"},
      {"window position", "\x1b[3;0;0t"},
      {"terminal parameters", "\x1b[2;1;1;120;120;1;0x"},
      {"OSC colour ending in ST", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
      {"OSC colour ending in BEL", "\x1b]10;rgb:ffff/ffff/ffff\x07"},
      {"OSC title with UTF-8 and controls", "\x1b]l\xc3\xa9t\xe2\x82\xac\rq\x03\x1b\\"},
      {"DCS terminal version", "\x1bP>|tmux 3.3a\x1b\\"},
      {"DCS setting report", "\x1bP1$r0m\x1b\\"},
      {"APC string", "\x1b_Gi=1;OK\x1b\\"},
      {"a string cancelled", "\x1b]11;rgb\x18"},
      {"several replies at once",
       "\x1b[?6c\x1b[1;1R\x1b[0n\x1b[I\x1b]11;rgb:0/0/0\x07\x1bP1$r0m\x1b\\\x1b[8;25;80t"},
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
  EXPECT_EQ(decode("\x1b]11;rgb:00", true), std::vector<int>{});
  EXPECT_EQ(decode("\x1bP>|tmux", true), std::vector<int>{});
  EXPECT_EQ(decode("\x1b[?2004;2$", true), std::vector<int>{});
  // A string cut short by Escape and another sequence: the sequence counts.
  EXPECT_EQ(decode("\x1b]11;rgb\x1b[Aq", true), (std::vector<int>{0, 'q'}));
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
  // A string that never ends is given up on: the keys after it count.
  d.feed(0x1B);
  d.feed(']');
  for (int i = 0; i < 100000; ++i) d.feed('x');
  EXPECT_FALSE(d.partial());
  int after = 0;
  while (d.has_key()) {
    d.pop();
    ++after;
  }
  EXPECT_EQ(after, KeyDecoder::queue_size);
}

}  // namespace

namespace {

// The keys the node list moves by are told apart in every form terminals
// send them; any other special key is none of them, and each stays one
// keystroke of character 0.
TEST(KeyDecoder, NamesTheKeysTheListMovesBy) {
  struct Case {
    const char* bytes;
    NamedKey named;
  };
  const Case cases[] = {
      {"\x1b[A", NamedKey::up},         {"\x1bOA", NamedKey::up},    {"\x1b[1;5A", NamedKey::up},
      {"\x1b[B", NamedKey::down},       {"\x1bOB", NamedKey::down},  {"\x1b[5~", NamedKey::page_up},
      {"\x1b[6~", NamedKey::page_down}, {"\x1b[H", NamedKey::home},  {"\x1bOH", NamedKey::home},
      {"\x1b[1~", NamedKey::home},      {"\x1b[7~", NamedKey::home}, {"\x1b[F", NamedKey::end},
      {"\x1bOF", NamedKey::end},        {"\x1b[4~", NamedKey::end},  {"\x1b[8~", NamedKey::end},
      {"\x1b[C", NamedKey::none},       {"\x1b[2~", NamedKey::none}, {"\x1b[15~", NamedKey::none},
      {"\x1bOP", NamedKey::none},       {"B", NamedKey::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes + 1);
    KeyDecoder d;
    // After another key, so that a name is not left over from it.
    for (char ch : std::string("\x1b[B") + c.bytes) d.feed(static_cast<std::uint8_t>(ch));
    d.pop();
    EXPECT_EQ(d.pop(), c.bytes[0] == '\x1b' ? 0 : c.bytes[0]);
    EXPECT_EQ(d.popped_name(), c.named);
    EXPECT_FALSE(d.has_key());
  }
}

}  // namespace
