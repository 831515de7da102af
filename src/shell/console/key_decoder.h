#pragma once
// Turns the bytes a terminal sends for keys into keystrokes: a special key
// sent as an escape sequence (arrows, function keys) is one keystroke of
// character 0, a UTF-8 character is one keystroke, and a lone Escape is told
// apart from the start of a sequence by the caller's short timeout (flush).
// Nothing is stored beyond a small queue, whatever the input.

#include <array>
#include <cstdint>

class KeyDecoder {
 public:
  void feed(std::uint8_t byte);
  // The input has paused: a sequence left unfinished becomes what it was so far
  // (a lone Escape, or a special key).
  void flush();

  bool has_key() const { return count_ > 0; }
  // Bytes of an unfinished sequence are waiting for more.
  bool partial() const { return state_ != State::ground; }
  int pop();  // the oldest keystroke's character, or -1 when none

  static constexpr int queue_size = 32;

 private:
  enum class State { ground, escape, csi, ss3, utf8 };
  void push(int ch);

  State state_ = State::ground;
  int utf8_left_ = 0;
  std::array<std::uint8_t, queue_size> queue_{};
  int head_ = 0;
  int count_ = 0;
};
