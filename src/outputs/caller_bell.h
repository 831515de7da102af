#pragma once
// The logon alert (--bell): the terminal's bell once for each caller the
// monitor saw log on, that is each logon with seen_start; callers already on
// line when it started do not ring.

#include <vector>

#include "console/console.h"
#include "sessions/session.h"

// Rings through the console (a beep request, which the device rings when it
// next shows the screen) once for each such logon among events.
void ring_for_new_callers(const std::vector<Event>& events, Console& console);
