#include "nodes/time_left.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "nodes/node_tables.h"

std::int64_t epoch_minute(std::int64_t seconds) {
  return seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
}

std::int64_t minutes_until(std::int64_t end_minute, std::int64_t now_seconds) {
  return end_minute - epoch_minute(now_seconds);
}

void time_left(std::int16_t u_minutes, int counter, TextCover* cover, int room) {
  const int i = counter - 1;
  if (i < 0 || i >= max_watched_nodes) return;
  // Whole minutes since the epoch rather than minutes of the day, so the
  // countdown runs on across midnight.
  const std::int64_t now = clock_seconds();
  if (time_flag[i] == 0) {
    actual[i].minutes = epoch_minute(now) + u_minutes;
    time_flag[i] = 1;
  }
  const std::string text = " " + std::to_string(minutes_until(actual[i].minutes, now)) + " ";
  cputtext(std::string_view(text).substr(0, static_cast<std::size_t>(std::max(room, 0))), cover);
}
