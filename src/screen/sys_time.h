#pragma once
// The signs of life: a spinner in the top-left corner turned through four
// half-second steps, then the time of day in the top-right corner. Its pauses
// set the pace of the monitor: about two seconds a pass.

#include <string>

void sys_time();

// The clock's text for a time of day.
std::string clock_text(int hour, int minute);
