#pragma once
// A board in a temporary directory for unit tests: "sysop.cfg" pointing at a
// semaphore directory and four node directories, the program's tables reset,
// the current directory moved there, and the console on a scripted device.

#include <string>
#include <string_view>

#include "config/read_config.h"
#include "nodes/node_tables.h"
#include "shell/console/console.h"
#include "tests/support/door_file.h"
#include "tests/support/scripted_device.h"
#include "tests/support/temp_dir.h"

class Board {
 public:
  explicit Board(int nodes = 4) : cwd_(dir.path()) {
    console_reset();
    reset_config_tables();
    reset_node_tables();
    console_use(device);
    device.set_time(2026, 12, 22, 10, 0);
    dir.mkdir("sem");
    for (int n = 1; n <= 4; ++n) dir.mkdir("n" + std::to_string(n));
    dir.write("sysop.cfg", "sem/\nn1/\nn2/\nn3/\nn4/\n");
    read_config();
    MAX_NODES = static_cast<std::int16_t>(nodes);
  }

  ~Board() { console_detach(); }

  // Semaphores by state: 'r' ready, 'b' busy, 'B' both, '-' neither.
  void set(int node, char state) const {
    const std::string n = std::to_string(node);
    dir.remove("sem/raready." + n);
    dir.remove("sem/rabusy." + n);
    if (state == 'r' || state == 'B') dir.write("sem/raready." + n, "");
    if (state == 'b' || state == 'B') dir.write("sem/rabusy." + n, "");
  }

  void door_file(int node, std::string_view contents) const {
    dir.write("n" + std::to_string(node) + "/dorinfo1.def", contents);
  }

  TextScreen& screen() const { return console_screen(); }
  std::string text(int x, int y, int len) const {
    std::string s;
    for (int i = 0; i < len; ++i) s += static_cast<char>(screen().cell(x + i, y).ch);
    return s;
  }
  int attr(int x, int y) const { return screen().cell(x, y).attr; }

  TempDir dir;
  ScriptedDevice device;

 private:
  ScopedCwd cwd_;
};
