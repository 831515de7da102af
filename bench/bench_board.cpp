/*
 * Writes a board with a caller on each node to real files and runs the whole program over it on a
 * scripted device, which the sleep count brings to an end.
 */
#include "bench/bench_board.h"

#include <variant>

#include "config/read_config.h"
#include "tests/support/door_file.h"

void BenchBoard::callers() const {
  const char* const first[] = {"ALICE", "BARTHOLOMEW", "CHRIS", "DOROTHEA"};
  const char* const last[] = {"SMITH", "VAN DER BERG", "O'NEIL", "KOWALSKI"};
  const char* const where[] = {"SPRINGFIELD, IL", "ROTTERDAM, NL", "CORK, IE", "GDANSK, PL"};
  const char* const minutes[] = {"45", "120", "7", "58"};
  // Node n takes entry n - 1, so each list needs at least panel_nodes entries.
  for (int node = 1; node <= panel_nodes; ++node)
    door_file(node,
              door(first[node - 1], last[node - 1], where[node - 1], "100", minutes[node - 1]));
}

// Throws std::bad_variant_access if read_config() returns anything but a Config.
Board start_board() { return make_board(std::get<Config>(read_config()), panel_nodes); }

int run_passes(ScriptedDevice& device, int passes) {
  device.on_sleep = [&device, passes] {
    // For 3 passes the twelfth sleep ends the input.
    if (device.sleeps == 4 * passes) device.end_after_keys = true;
  };
  const int status = run_nodewatch(device, {"4"});
  device.on_sleep = nullptr;
  return status;
}

const TextScreen& busy_screen() {
  // Built on the first call only; later calls return the same screen.
  static const TextScreen screen = [] {
    BenchBoard board;
    board.set_all('b');
    board.callers();
    ScopedCwd cwd(board.path());
    ScriptedDevice device;
    device.set_time(2026, 12, 22, 10, 0);
    run_passes(device, 3);
    return device.last_frame;
  }();
  return screen;
}
