/*
 * A state machine that takes terminal bytes one at a time and queues a keystroke when a sequence
 * is complete. feed moves between the states, flush settles an unfinished sequence after a pause,
 * and pop takes keystrokes out of the ring in the order typed.
 */
#include "shell/console/key_decoder.h"

namespace {

constexpr std::uint8_t esc = 0x1B;

}  // namespace

void KeyDecoder::push(int ch) {
  if (count_ == queue_size) return;  // typed far ahead: the surplus is dropped
  // The ring wraps: with head_ 30 and 3 keys waiting, the next goes to 33 % 32 = 1.
  queue_[(head_ + count_) % queue_size] = static_cast<std::uint8_t>(ch);
  ++count_;
}

int KeyDecoder::pop() {
  if (count_ == 0) return -1;
  const int ch = queue_[head_];
  head_ = (head_ + 1) % queue_size;
  --count_;
  return ch;
}

void KeyDecoder::flush() {
  switch (state_) {
    case State::ground:
      return;
    case State::escape:
      push(esc);
      break;
    case State::csi:
    case State::ss3:
    case State::utf8:
      push(0);
      break;
  }
  state_ = State::ground;
}

void KeyDecoder::feed(std::uint8_t byte) {
  switch (state_) {
    case State::ground:
      if (byte == esc) {
        state_ = State::escape;
      } else if (byte >= 0xC2 && byte <= 0xF4) {
        state_ = State::utf8;
        // The lead byte tells how many continuation bytes follow: 0xE2 gives 2.
        utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
      } else {
        // ASCII and control bytes stand for themselves; a stray continuation byte or an invalid
        // lead byte becomes 0.
        push(byte < 0x80 ? byte : 0);
      }
      return;
    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
      } else if (byte == 'O') {
        state_ = State::ss3;
      } else if (byte == esc) {
        // The state stays escape, so the second may still begin a sequence: ESC ESC [ A gives 27,
        // then 0.
        push(esc);  // Escape pressed twice: the first one stands alone
      } else {
        push(0);  // Alt with a key
        state_ = State::ground;
      }
      return;
    case State::csi:
      // Parameter bytes below 0x40 are passed over until a final byte comes, so ESC [ 1 ; 5 C is
      // one keystroke.
      if (byte >= 0x40 && byte <= 0x7E) {
        push(0);
        state_ = State::ground;
      } else if (byte < 0x20 || byte > 0x7E) {
        // Not part of any sequence: end the broken one and take the byte afresh.
        push(0);
        state_ = State::ground;
        feed(byte);
      }
      return;
    case State::ss3:
      push(0);
      state_ = State::ground;
      return;
    case State::utf8:
      if ((byte & 0xC0) != 0x80) {
        push(0);
        state_ = State::ground;
        // The byte belongs to the next key: 0xC3 followed by q gives 0, then q. The state is
        // ground by now, so this recursion goes one level deep.
        feed(byte);
        return;
      }
      if (--utf8_left_ == 0) {
        push(0);
        state_ = State::ground;
      }
      return;
  }
}
