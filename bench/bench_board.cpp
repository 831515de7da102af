#include "bench/bench_board.h"

#include "config/read_config.h"
#include "nodes/node_tables.h"
#include "shell/console/console.h"
#include "tests/support/door_file.h"

BenchBoard::BenchBoard() {
  dir.mkdir("sem");
  for (int n = 1; n <= 4; ++n) dir.mkdir("n" + std::to_string(n));
  dir.write("sysop.cfg", "sem/\nn1/\nn2/\nn3/\nn4/\n");
}

void BenchBoard::set(int node, char state, bool upper) const {
  const std::string n = std::to_string(node);
  for (const char* name : {"raready.", "rabusy.", "RAREADY.", "RABUSY."})
    dir.remove(std::string("sem/") + name + n);
  const std::string ready = upper ? "RAREADY." : "raready.";
  const std::string busy = upper ? "RABUSY." : "rabusy.";
  if (state == 'r' || state == 'B') dir.write("sem/" + ready + n, "");
  if (state == 'b' || state == 'B') dir.write("sem/" + busy + n, "");
}

void BenchBoard::set_all(char state, bool upper) const {
  for (int n = 1; n <= 4; ++n) set(n, state, upper);
}

void BenchBoard::callers() const {
  const char* const first[] = {"ALICE", "BARTHOLOMEW", "CHRIS", "DOROTHEA"};
  const char* const last[] = {"SMITH", "VAN DER BERG", "O'NEIL", "KOWALSKI"};
  const char* const where[] = {"SPRINGFIELD, IL", "ROTTERDAM, NL", "CORK, IE", "GDANSK, PL"};
  const char* const minutes[] = {"45", "120", "7", "58"};
  for (int i = 0; i < 4; ++i)
    dir.write("n" + std::to_string(i + 1) + "/dorinfo1.def",
              door(first[i], last[i], where[i], "100", minutes[i]));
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
