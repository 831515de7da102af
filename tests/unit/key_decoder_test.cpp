#include "shell/console/key_decoder.h"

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
      {"Alt with a key", "\x1bx", {0}},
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
