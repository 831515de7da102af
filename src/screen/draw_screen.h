#pragma once
// The background screen: "kelvaret.ans" from the current directory copied
// through standard output, or our own built-in copy when there is none.

#include "console/console.h"

void draw_screen(Console& console);
