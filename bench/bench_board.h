#pragma once
// The board on real files, as the benchmarks and the probe of the real
// binary both use it, with the callers they measure.

#include "nodes/board.h"
#include "tests/support/board_files.h"
#include "tests/support/scripted_device.h"
#include "tests/support/temp_dir.h"

class BenchBoard : public BoardFiles {
 public:
  // A caller on every node, with a door file as a board writes it.
  void callers() const;
};

// The program's board as it starts over the board files in the current
// directory, watching four nodes.
Board start_board();

// Runs the whole program ("nodewatch 4") over the board in the current
// directory on device for the given number of passes (four sleeps each),
// then lets it quit as if the input had ended. Returns its exit status.
int run_passes(ScriptedDevice& device, int passes);

// The screen after three passes with a caller on every node, at 10:00 on a
// fake clock.
const TextScreen& busy_screen();
