#pragma once
// The places the monitor draws on, as the program's own table gives them,
// with what it draws there and how wide that is: tests read the screen by
// these and never write a column or row of their own.

#include <string>
#include <string_view>

#include "console/text_screen.h"
#include "layout/screen_map.h"

// The attribute the console gives text drawn in a colour on a background.
constexpr int attr_of(int colour, int background) {
  return ((background & 7) << 4) | (colour & 0x8F);
}
constexpr int attr_of(const StatusLabel& label) { return attr_of(label.colour, label.background); }
// Caller text, on the background the status label left.
constexpr int panel_attr = attr_of(panel_colour, in_use_label.background);

// Every status label is eight characters: " READY! ", " IN USE ", "OFF-HOOK".
constexpr int label_width = 8;
// The clock shows H:MM in five columns, the hour padded with a blank, so its
// colon is always in the third.
constexpr int clock_width = 5;
constexpr ScreenPos clock_colon_at{clock_at.x + 2, clock_at.y};

constexpr std::string_view key_hint = key_hint_text;
constexpr int key_hint_width = static_cast<int>(key_hint.size());
// The quit question, at the top left of its window.
constexpr std::string_view quit_prompt = quit_question;
constexpr ScreenPos quit_prompt_at{confirm_window.left, confirm_window.top};
constexpr int confirm_width = confirm_window.right - confirm_window.left + 1;

// The characters of columns x to x + len - 1 of row y.
inline std::string text_at(const TextScreen& s, int x, int y, int len) {
  std::string out;
  for (int i = 0; i < len; ++i) out += static_cast<char>(s.cell(x + i, y).ch);
  return out;
}
inline std::string text_at(const TextScreen& s, ScreenPos at, int len) {
  return text_at(s, at.x, at.y, len);
}
