#pragma once
// Standard output as the DOS console driver shows it: bytes drawn at the
// shared cursor in the stream's own colours, with the driver's colour and
// cursor escape sequences interpreted. A byte-at-a-time state machine, so a
// sequence split across writes completes, and parameters are bounded, so no
// input can make it grow.

#include <array>
#include <cstdint>
#include <string_view>

#include "console/text_screen.h"

class AnsiStream {
 public:
  explicit AnsiStream(TextScreen& screen) : screen_(screen) {}
  void reset();

  void write(std::uint8_t byte);
  void write(std::string_view bytes) {
    for (char c : bytes) write(static_cast<std::uint8_t>(c));
  }

  std::uint8_t attribute() const { return attr_; }

  static constexpr int max_params = 16;
  static constexpr unsigned max_param_value = 9999;

 private:
  enum class State { ground, escape, csi };

  void glyph(std::uint8_t byte);
  void line_feed();
  void dispatch(std::uint8_t final_byte);
  void select_graphic_rendition();
  // Parameter i, where a missing or zero value means 1.
  int count(int i) const;
  int raw(int i) const { return i < param_count_ ? static_cast<int>(params_[i]) : 0; }

  TextScreen& screen_;
  State state_ = State::ground;
  std::array<std::uint16_t, max_params> params_{};
  int param_count_ = 0;
  int index_ = 0;  // the parameter being read; max_params once past the last kept
  std::uint8_t attr_ = attr_light_grey_on_black;
  int saved_x_ = 1;
  int saved_y_ = 1;
  bool wrap_ = true;
};
