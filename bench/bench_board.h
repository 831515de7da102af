#pragma once
// A four-node board in a temporary directory, as the benchmarks and the probe
// of the real binary both use it: "sysop.cfg" naming a semaphore directory
// and four node directories, semaphores by state, and door files.

#include <string>
#include <string_view>

#include "tests/support/scripted_device.h"
#include "tests/support/temp_dir.h"

class BenchBoard {
 public:
  BenchBoard();

  // Semaphores of a node by state: 'r' ready, 'b' busy, 'B' both, '-' none;
  // upper-case names as a DOS-hosted board writes them when upper is set.
  void set(int node, char state, bool upper = false) const;
  void set_all(char state, bool upper = false) const;
  // A caller on every node, with a door file as a board writes it.
  void callers() const;

  const std::string& path() const { return dir.path(); }

  TempDir dir;
};

// Puts the program's tables and console in the state of a fresh start over
// the board in the current directory, watching four nodes, with nothing
// drawn yet.
void start_program_tables();

// Runs the whole program ("nodewatch 4") over the board in the current
// directory on device for the given number of passes (four sleeps each),
// then lets it quit as if the input had ended. Returns its exit status.
int run_passes(ScriptedDevice& device, int passes);

// The screen after three passes with a caller on every node, at 10:00 on a
// fake clock.
const TextScreen& busy_screen();
