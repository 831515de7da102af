#include "terminal/key_decoder.h"

namespace {

constexpr std::uint8_t esc = 0x1B;
// A parameter value past this is kept at it: no reply needs more.
constexpr int parameter_cap = 100000;

}  // namespace

void KeyDecoder::push(int ch) {
  if (count_ == queue_size) return;  // typed far ahead: the surplus is dropped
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
      // A sequence with a private marker can only be a reply; the others
      // are cut-off keys.
      if (csi_marker_ == 0) push(0);
      break;
    case State::mouse:
      break;
    case State::ss3:
    case State::utf8:
      push(0);
      break;
  }
  state_ = State::ground;
}

void KeyDecoder::start_csi() {
  state_ = State::csi;
  csi_marker_ = 0;
  csi_params_ = 0;
  csi_first_ = 0;
  csi_in_first_ = true;
}

void KeyDecoder::end_csi(std::uint8_t f) {
  state_ = State::ground;
  const bool none = csi_params_ == 0;
  const bool reply = (f == 'c' && csi_marker_ != 0 && csi_marker_ != '<') ||  // device attributes
                     f == 'R' ||                                              // cursor position
                     f == 'n' ||                                              // device status
                     ((f == 'I' || f == 'O') && none && csi_marker_ == 0) ||  // focus in, out
                     (csi_marker_ == '<' && (f == 'M' || f == 'm')) ||        // SGR mouse
                     (f == 'M' && !none && csi_marker_ == 0) ||               // urxvt mouse
                     (f == '~' && csi_marker_ == 0 && csi_params_ == 1 &&
                      (csi_first_ == 200 || csi_first_ == 201));  // bracketed paste begins, ends
  if (reply) return;
  if (f == 'M' && none && csi_marker_ == 0) {
    // An X10 mouse report: three bytes of button and position follow, of
    // any value.
    state_ = State::mouse;
    mouse_left_ = 3;
    return;
  }
  push(0);
}

void KeyDecoder::feed(std::uint8_t byte) {
  switch (state_) {
    case State::ground:
      if (byte == esc) {
        state_ = State::escape;
      } else if (byte >= 0xC2 && byte <= 0xF4) {
        state_ = State::utf8;
        utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
      } else {
        push(byte < 0x80 ? byte : 0);
      }
      return;
    case State::escape:
      if (byte == '[') {
        start_csi();
      } else if (byte == 'O') {
        state_ = State::ss3;
      } else if (byte == esc) {
        push(esc);  // Escape pressed twice: the first one stands alone
      } else {
        // Escape, then another key: two keystrokes, as on the PC, however
        // close together they came.
        push(esc);
        state_ = State::ground;
        feed(byte);
      }
      return;
    case State::csi:
      if (byte >= 0x40 && byte <= 0x7E) {
        end_csi(byte);
      } else if (byte >= 0x3C && byte <= 0x3F && csi_params_ == 0 && csi_marker_ == 0) {
        csi_marker_ = byte;
      } else if (byte >= '0' && byte <= '9') {
        if (csi_params_ == 0) csi_params_ = 1;
        if (csi_in_first_ && csi_first_ < parameter_cap)
          csi_first_ = csi_first_ * 10 + (byte - '0');
      } else if (byte == ';' || byte == ':') {
        csi_params_ = (csi_params_ == 0 ? 1 : csi_params_) + (csi_params_ < parameter_cap ? 1 : 0);
        csi_in_first_ = false;
      } else if (byte < 0x20 || byte > 0x7E) {
        // Not part of any sequence: end the broken one and take the byte afresh.
        flush();
        feed(byte);
      }
      return;
    case State::ss3:
      push(0);
      state_ = State::ground;
      return;
    case State::mouse:
      if (--mouse_left_ == 0) state_ = State::ground;
      return;
    case State::utf8:
      if ((byte & 0xC0) != 0x80) {
        push(0);
        state_ = State::ground;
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
