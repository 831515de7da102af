#include "bench/bench_board.h"

#include "config/read_config.h"
#include "console/console.h"
#include "nodes/node_tables.h"
#include "tests/support/door_file.h"

void BenchBoard::callers() const {
  const char* const first[] = {"ALICE", "BARTHOLOMEW", "CHRIS", "DOROTHEA"};
  const char* const last[] = {"SMITH", "VAN DER BERG", "O'NEIL", "KOWALSKI"};
  const char* const where[] = {"SPRINGFIELD, IL", "ROTTERDAM, NL", "CORK, IE", "GDANSK, PL"};
  const char* const minutes[] = {"45", "120", "7", "58"};
  for (int i = 0; i < 4; ++i)
    door_file(i + 1, door(first[i], last[i], where[i], "100", minutes[i]));
}

void start_program_tables() {
  console_reset();
  reset_config_tables();
  reset_node_tables();
  read_config();
  MAX_NODES = 4;
}

int run_passes(ScriptedDevice& device, int passes) {
  console_reset();
  reset_config_tables();
  reset_node_tables();
  device.on_sleep = [&device, passes] {
    if (device.sleeps == 4 * passes) device.end_after_keys = true;
  };
  const int status = run_nodewatch(device, {"4"});
  device.on_sleep = nullptr;
  console_detach();
  return status;
}

const TextScreen& busy_screen() {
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
