/*
 * Draws four spinner signs with a pause after each, then reads the time, so the clock is fresh
 * when drawn rather than as old as the pauses.
 */
#include "screen/sys_time.h"

#include <cstdio>
#include <iterator>

#include "console/console.h"
#include "layout/screen_map.h"

namespace {

constexpr char spinner[] = {'|', '/', '-', '\\'};
constexpr unsigned step_pause_ms = 500;

}  // namespace

std::string clock_text(int hour, int minute) {
  char text[16];
  // The hour is padded with a space, so 9 and 5 give " 9:05", as wide as "12:30".
  std::snprintf(text, sizeof text, "%2d:%02d", hour, minute);
  return text;
}

void sys_time() {
  for (int step = 0; step < static_cast<int>(std::size(spinner)); ++step) {
    gotoxy(spinner_at.x, spinner_at.y);
    stdout_putc(static_cast<std::uint8_t>(spinner[step]));
    delay(step_pause_ms);
  }
  const time_of_day now = gettime();
  gotoxy(clock_at.x, clock_at.y);
  stdout_printf("%s", clock_text(now.hour, now.minute).c_str());
}
