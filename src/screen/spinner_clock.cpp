#include "screen/spinner_clock.h"

#include <chrono>
#include <cstdio>

#include "layout/screen_map.h"

namespace {

constexpr char spinner[] = {'|', '/', '-', '\\'};
constexpr unsigned step_pause_ms = 500;

}  // namespace

std::string clock_text(int hour, int minute) {
  char text[16];
  std::snprintf(text, sizeof text, "%2d:%02d", hour, minute);
  return text;
}

namespace {

// One step's pause; false when on_key asked to stop.
bool pause_step(Console& console, const std::function<bool()>& on_key) {
  if (!on_key) {
    console.delay(step_pause_ms);
    return true;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(step_pause_ms);
  for (;;) {
    // Rounded up: a wait cut to the whole millisecond below would wake just
    // before the step's end, and look for a key that cannot have ended it.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return true;
    console.delay(static_cast<unsigned>(left.count()));
    if (console.terminal_lost()) return true;
    // A pause that ran its time had no key to end it: no need to look.
    if (Clock::now() >= end || !console.key_waiting()) return true;
    if (!on_key()) return false;
  }
}

}  // namespace

void turn_spinner(Console& console, const std::function<bool()>& on_key) {
  for (char step : spinner) {
    console.gotoxy(spinner_at.x, spinner_at.y);
    console.stdout_putc(static_cast<std::uint8_t>(step));
    if (!pause_step(console, on_key)) return;
    if (console.terminal_lost()) return;
  }
}

void draw_clock(Console& console) {
  const time_of_day now = console.gettime();
  console.gotoxy(clock_at.x, clock_at.y);
  for (const char c : clock_text(now.hour, now.minute))
    console.stdout_putc(static_cast<std::uint8_t>(c));
}
