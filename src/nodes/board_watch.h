#pragma once
// A board told which of its files changed: each node's semaphores and door
// files are handed to a DirectoryWatch, and a pass then reads again only the
// nodes whose files it says changed. A pass with nothing changed reads no
// file of the board at all.

#include "nodes/board.h"
#include "watch/directory_watch.h"

// Begins watching every file the board reads, node 1 first.
void watch_board(Board& board, DirectoryWatch::Options options);

// A pass: the nodes whose files changed (every node when the board is not
// watched) have their states and then their callers read again. A node
// whose door file was caught half written, or failed to read, is read again
// at the next pass whatever it is told.
void scan_changes(Board& board, DirectoryWatch::Clock::time_point now);
