#include "nodes/minutes_left.h"

#include <algorithm>
#include <string>
#include <string_view>

std::int64_t epoch_minute(std::int64_t seconds) {
  return seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
}

std::int64_t minutes_until(std::int64_t end_minute, std::int64_t now_seconds) {
  return end_minute - epoch_minute(now_seconds);
}

void draw_minutes_left(Console& console, CountdownLatch& latch, int minutes, TextCover* cover,
                       int room) {
  // Whole minutes since the epoch rather than minutes of the day, so the
  // countdown runs on across midnight.
  const std::int64_t now = console.clock_seconds();
  if (!latch.set) {
    latch.end_minute = epoch_minute(now) + minutes;
    latch.set = true;
  }
  const std::string text = " " + std::to_string(minutes_until(latch.end_minute, now)) + " ";
  console.cputtext(std::string_view(text).substr(0, static_cast<std::size_t>(std::max(room, 0))),
                   cover);
}
