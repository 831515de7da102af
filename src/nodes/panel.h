#pragma once
// The caller panels: for a node in use whose door file was read this pass,
// its caller's name, security level, location and minutes left, each cut at
// the panel's right edge; blank for a node that is off-hook; as it was for a
// ready node, or one in use whose door file did not open.

#include "console/console.h"
#include "nodes/board.h"

void draw_panel(Board& board, Console& console, int node);
// Every watched node's panel; none for a board of more nodes than there are
// panels.
void draw_panels(Board& board, Console& console);
