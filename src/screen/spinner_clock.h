#pragma once
// The signs of life: a spinner in the top-left corner turned through four
// half-second steps, then the time of day in the top-right corner. The
// spinner's pauses set the pace of the monitor: about two seconds a pass.

#include <functional>
#include <string>

#include "console/console.h"

// Turns the spinner through its four steps, showing the screen and pausing
// after each; stops early when the terminal is lost. With on_key, a pause
// that a key ends early (set_keys_end_pauses) has the keys taken by on_key
// and then goes on for the rest of its time; on_key returning false stops
// the spinner there.
void turn_spinner(Console& console, const std::function<bool()>& on_key = {});
// The time of day at the clock's place.
void draw_clock(Console& console);

// The clock's text for a time of day.
std::string clock_text(int hour, int minute);
