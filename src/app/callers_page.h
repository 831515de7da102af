#pragma once
// The last-callers page (key l): who is on each node now and since when,
// the last finished sessions, newest first, and the calls of today, drawn
// as a screen of its own for the console to show below the title bar.

#include <cstdint>

#include "console/text_screen.h"
#include "sessions/status_view.h"

// The page for view at now (seconds since the epoch), in local time. Rows
// above page_top_row are left blank: the console shows the monitor's there.
// Caller text is in the PC's character set, as the console draws it, each
// field cut at its column's end.
TextScreen draw_callers_page(const StatusView& view, std::int64_t now);
