#include "terminal/key_decoder.h"

namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t bel = 0x07;
constexpr std::uint8_t can = 0x18;
constexpr std::uint8_t sub = 0x1A;
// A parameter value past this is kept at it: no reply needs more.
constexpr int parameter_cap = 100000;

// The final bytes that end a key's control sequence: cursor and editing
// keys (A to H, Z, ~), F1 to F4 with modifiers (P, Q, S), rxvt's shifted
// arrows and control keys (a to d, ^), and the keys of the keyboard
// protocol some terminals can be left in (u). A sequence ending in any
// other byte is a reply or a report.
bool ends_a_key(std::uint8_t f) {
  switch (f) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case 'H':
    case 'P':
    case 'Q':
    case 'S':
    case 'Z':
    case '~':
    case 'a':
    case 'b':
    case 'c':
    case 'd':
    case '^':
    case 'u':
      return true;
    default:
      return false;
  }
}

// The bytes after Escape that begin a string running to its terminator:
// DCS, SOS, OSC, PM and APC.
bool begins_a_string(std::uint8_t b) {
  return b == 'P' || b == 'X' || b == ']' || b == '^' || b == '_';
}

// The key a control sequence's final byte, with its first parameter, names:
// the arrows and Home and End by letter (CSI A, CSI 1;5A, SS3 A, ...), the
// editing keys by number (CSI 5~ and 6~ for Page Up and Down, 1~ or 7~ for
// Home, 4~ or 8~ for End, as xterm, the Linux console and rxvt send them).
NamedKey named_key(std::uint8_t final_byte, int first) {
  switch (final_byte) {
    case 'A':
      return NamedKey::up;
    case 'B':
      return NamedKey::down;
    case 'H':
      return NamedKey::home;
    case 'F':
      return NamedKey::end;
    case '~':
      switch (first) {
        case 1:
        case 7:
          return NamedKey::home;
        case 4:
        case 8:
          return NamedKey::end;
        case 5:
          return NamedKey::page_up;
        case 6:
          return NamedKey::page_down;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return NamedKey::none;
}

}  // namespace

void KeyDecoder::push(int ch, NamedKey name) {
  if (count_ == queue_size) return;  // typed far ahead: the surplus is dropped
  queue_[(head_ + count_) % queue_size] = static_cast<std::uint8_t>(ch);
  names_[(head_ + count_) % queue_size] = name;
  ++count_;
}

int KeyDecoder::pop() {
  popped_name_ = NamedKey::none;
  if (count_ == 0) return -1;
  popped_name_ = names_[head_];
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
      // A sequence with a private marker or an intermediate byte can only be
      // a reply; the others are cut-off keys.
      if (csi_marker_ == 0 && !csi_intermediate_) push(0);
      break;
    case State::string:
    case State::string_escape:
      // Escape and a letter that never began a string: Alt and the letter,
      // two keystrokes. A string begun is a reply cut off.
      if (string_length_ == 0) {
        push(esc);
        push(string_introducer_);
      }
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
  csi_intermediate_ = false;
  csi_params_ = 0;
  csi_first_ = 0;
  csi_in_first_ = true;
}

void KeyDecoder::start_string(std::uint8_t introducer) {
  state_ = State::string;
  string_introducer_ = introducer;
  string_length_ = 0;
}

void KeyDecoder::end_csi(std::uint8_t f) {
  state_ = State::ground;
  const bool none = csi_params_ == 0;
  // No key has a private marker or an intermediate byte: device attributes,
  // mode reports (CSI ? 2004 ; 2 $ y), keyboard flags (CSI ? 1 u) and SGR
  // mouse reports do. The finals of cursor position (R), device status (n),
  // window reports (t), focus (I, O) and urxvt mouse reports (M with
  // parameters) are no key's.
  const bool reply = csi_marker_ != 0 || csi_intermediate_ || (f == 'M' && !none) ||
                     (f != 'M' && !ends_a_key(f)) ||
                     (f == '~' && csi_params_ == 1 &&
                      (csi_first_ == 200 || csi_first_ == 201));  // bracketed paste begins, ends
  if (reply) return;
  if (f == 'M') {
    // An X10 mouse report: three bytes of button and position follow, of
    // any value.
    state_ = State::mouse;
    mouse_left_ = 3;
    return;
  }
  push(0, named_key(f, csi_first_));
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
      } else if (begins_a_string(byte)) {
        start_string(byte);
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
      } else if (byte >= 0x3C && byte <= 0x3F) {
        // A private marker; one after the parameters is no key's either.
        if (csi_marker_ == 0) csi_marker_ = byte;
      } else if (byte >= 0x20 && byte <= 0x2F) {
        csi_intermediate_ = true;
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
      push(0, named_key(byte, 0));
      state_ = State::ground;
      return;
    case State::mouse:
      if (--mouse_left_ == 0) state_ = State::ground;
      return;
    case State::string:
      if (byte == esc) {
        if (string_length_ > 0) {
          state_ = State::string_escape;
        } else {
          // Escape, a letter, then Escape again: keys, not a string.
          push(esc);
          push(string_introducer_);
          state_ = State::escape;
        }
      } else if (byte == bel || byte == can || byte == sub) {
        state_ = State::ground;  // ended by BEL (xterm's OSC), or cancelled
      } else if (++string_length_ > string_limit) {
        state_ = State::ground;  // never ended: what follows is keys again
      }
      return;
    case State::string_escape:
      // ST ends the string; Escape and anything else cuts it short and
      // begins a sequence of its own.
      state_ = State::ground;
      if (byte != '\\') {
        state_ = State::escape;
        feed(byte);
      }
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
