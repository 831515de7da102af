#include "screen/spinner_clock.h"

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

void turn_spinner(Console& console) {
  for (char step : spinner) {
    console.gotoxy(spinner_at.x, spinner_at.y);
    console.stdout_putc(static_cast<std::uint8_t>(step));
    console.delay(step_pause_ms);
    if (console.terminal_lost()) return;
  }
}

void draw_clock(Console& console) {
  const time_of_day now = console.gettime();
  console.gotoxy(clock_at.x, clock_at.y);
  console.stdout_printf("%s", clock_text(now.hour, now.minute).c_str());
}
