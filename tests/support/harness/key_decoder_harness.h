#pragma once
// The keystroke decoder: the input's first byte says how the terminal paces
// the rest; the rest are the bytes the terminal sends. Low three bits: one
// decoder is emptied every 1 to 8 bytes. High four bits: the input pauses
// (the decoder is flushed) every that many bytes, or only at the end for 0.
//
// Three decoders take the same bytes and pauses: one emptied after every
// byte, one emptied every few bytes, one never emptied until the end. The
// first two must give the same keystrokes; the last, the first 32 of them and
// no more, since its queue is full by then. Also: every keystroke is a
// character below 128, there are never more keystrokes than bytes, a
// printable byte between sequences is itself, a pause leaves nothing
// unfinished and gives at most two keystrokes (Escape and the letter of a
// string that never began).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "tests/support/harness/checks.h"

namespace fuzz {

class KeyDecoderHarness {
 public:
  std::string run(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    const std::size_t empty_every = (data[0] & 7u) + 1;
    const std::size_t pause_every = data[0] >> 4;
    ++data;
    --size;

    KeyDecoder each, some, never;
    std::vector<int> from_each, from_some;
    std::string problem;
    const auto drain = [&](KeyDecoder& d, std::vector<int>& out, std::size_t limit) {
      std::size_t n = 0;
      while (d.has_key()) {
        const int k = d.pop();
        if (k < 0 || k > 127) problem = "keystroke " + std::to_string(k);
        out.push_back(k);
        ++n;
      }
      if (d.pop() != -1) problem = "a keystroke from an empty queue";
      if (n > limit) problem = std::to_string(n) + " keystrokes at once";
    };
    const auto pause = [&] {
      each.flush();
      some.flush();
      never.flush();
      if (each.partial() || some.partial() || never.partial()) problem = "unfinished after a pause";
    };

    for (std::size_t i = 0; i < size && problem.empty(); ++i) {
      const std::uint8_t b = data[i];
      const bool between = !each.partial();
      each.feed(b);
      some.feed(b);
      never.feed(b);
      if (each.partial() != some.partial() || each.partial() != never.partial())
        problem = at("the decoders disagree on an unfinished sequence", i);
      const std::size_t before = from_each.size();
      drain(each, from_each, 2);
      if (between && b >= 0x20 && b < 0x7F &&
          (from_each.size() != before + 1 || from_each.back() != b))
        problem = at("printable byte " + std::to_string(b) + " not a keystroke of its own", i);
      if (pause_every != 0 && (i + 1) % pause_every == 0) {
        pause();
        drain(each, from_each, 2);
      }
      if ((i + 1) % empty_every == 0) drain(some, from_some, KeyDecoder::queue_size);
    }
    if (!problem.empty()) return problem;
    pause();
    drain(each, from_each, 2);
    drain(some, from_some, KeyDecoder::queue_size);
    std::vector<int> from_never;
    drain(never, from_never, KeyDecoder::queue_size);
    if (!problem.empty()) return problem;

    if (from_each.size() > size) return "more keystrokes than bytes";
    if (from_some != from_each) return "emptying the queue less often changed the keystrokes";
    const std::size_t kept = std::min<std::size_t>(from_each.size(), KeyDecoder::queue_size);
    if (from_never != std::vector<int>(from_each.begin(), from_each.begin() + kept))
      return "a full queue did not keep the first keystrokes";
    return {};
  }
};

}  // namespace fuzz
