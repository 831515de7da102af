#pragma once
// The caller's minutes left as a countdown: the end time is fixed when the
// caller is first seen and every later pass shows the minutes until then.

#include <cstdint>

#include "console/console.h"
#include "nodes/board.h"

// Makes the node's countdown latch the one of the caller its door file (or
// its board's own files) names: a different name means a different caller,
// one who followed the other between two passes, and so a countdown of
// their own.
void latch_for_caller(NodeWatch& w);

// The minutes left now: the latch's end time fixed from minutes first when
// it is not set.
std::int64_t countdown_minutes(CountdownLatch& latch, int minutes, std::int64_t now_seconds);

// Fixes the latch's end time from minutes when it is not set, then writes
// " minutes " at the cursor, no more than room columns of it; records the
// cells written in cover.
void draw_minutes_left(Console& console, CountdownLatch& latch, int minutes,
                       TextCover* cover = nullptr, int room = screen_columns);

// Minutes from now until the end time, both as seconds since the epoch
// counted in whole minutes.
std::int64_t minutes_until(std::int64_t end_minute, std::int64_t now_seconds);
std::int64_t epoch_minute(std::int64_t seconds);
