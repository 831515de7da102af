#pragma once
// Turns the bytes a terminal sends for keys into keystrokes: a special key
// sent as an escape sequence (arrows, function keys) is one keystroke of
// character 0, a UTF-8 character is one keystroke, and Escape followed by
// anything but the '[' or 'O' that start a sequence is a keystroke of its
// own; a lone Escape is told apart from the start of a sequence by the
// caller's short timeout (flush). What a terminal sends of its own accord or
// in answer (device attributes, cursor position, device status, mode and
// window reports, focus, mouse reports, the markers around a paste, and
// every OSC and DCS string) is no keystroke: it is taken whole and dropped.
// Nothing is stored beyond a small queue, whatever the input.

#include <array>
#include <cstdint>

#include "console/device.h"

class KeyDecoder {
 public:
  void feed(std::uint8_t byte);
  // The input has paused: a sequence left unfinished becomes what it was so far
  // (a lone Escape, or a special key), or nothing when it was a reply.
  void flush();

  bool has_key() const { return count_ > 0; }
  // Bytes of an unfinished sequence are waiting for more.
  bool partial() const { return state_ != State::ground; }
  int pop();  // the oldest keystroke's character, or -1 when none
  // Which special key the keystroke last popped was: the arrows up and
  // down, Page Up, Page Down, Home and End in the forms terminals send
  // them, none for any other.
  NamedKey popped_name() const { return popped_name_; }

  static constexpr int queue_size = 32;
  // A string (OSC, DCS and the like) longer than this is given up on, and
  // what follows it counts as keys again: nothing swallows keys for ever.
  static constexpr int string_limit = 4096;

 private:
  enum class State { ground, escape, csi, ss3, utf8, mouse, string, string_escape };
  void push(int ch, NamedKey name = NamedKey::none);
  void start_csi();
  // The control sequence just ended in final_byte: a key or a reply.
  void end_csi(std::uint8_t final_byte);
  void start_string(std::uint8_t introducer);

  State state_ = State::ground;
  int utf8_left_ = 0;
  int mouse_left_ = 0;
  // What the control sequence so far holds: its private marker ('<', '=',
  // '>' or '?', or 0), whether it has intermediate bytes, how many
  // parameters, and the first one's value.
  std::uint8_t csi_marker_ = 0;
  bool csi_intermediate_ = false;
  int csi_params_ = 0;
  int csi_first_ = 0;
  bool csi_in_first_ = true;
  // The string being taken: the byte after Escape that began it, and how
  // many bytes it holds so far.
  std::uint8_t string_introducer_ = 0;
  int string_length_ = 0;
  std::array<std::uint8_t, queue_size> queue_{};
  std::array<NamedKey, queue_size> names_{};
  NamedKey popped_name_ = NamedKey::none;
  int head_ = 0;
  int count_ = 0;
};
