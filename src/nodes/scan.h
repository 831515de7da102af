#pragma once
// The status scan: each watched node's semaphores tell whether it is ready,
// in use or off-hook, and its door file, when it is in use, who the caller
// is. The monitor, --check and --json all look by these.

#include "config/file_lookup.h"
#include "config/read_config.h"
#include "console/console.h"
#include "nodes/board.h"
#include "nodes/node_seen.h"

// What a node's semaphores say now: in use when the busy one is there,
// otherwise ready when the ready one is, otherwise off-hook. Both are
// looked for, the ready one first.
NodeState semaphore_state(FileLookup& lookup, const NodeFiles& files);

// One node's state from its semaphores, as read_states reads each.
void read_state(Board& board, int node);
// One node's caller, as read_callers reads each.
void read_caller(Board& board, int node);

// Starts a pass: every watched node's state from its semaphores, and a new
// caller's countdown for a node that has gone ready or off-hook.
void read_states(Board& board);

// Reads each watched node's door file when it is in use into its lines, and
// the caller it names; a node not in use, or whose door file does not open
// or is not read whole, has none this pass.
void read_callers(Board& board);

// One look at the board: the states, then the callers.
void scan_board(Board& board);

// Reads the door file ("dorinfo1.def" or, when that is not present, the one
// named by node) from empty slots. Only a file read whole, up to the
// minutes line and without an error, becomes the node's lines; otherwise
// they stay those of the last whole one. Says what became of it.
DoorFileOutcome read_door_file(Board& board, int node);

// Each watched node's status label: " READY! ", " IN USE " or a blinking
// "OFF-HOOK"; nothing for a board of more nodes than there are panels.
void draw_status_labels(const Board& board, Console& console);
