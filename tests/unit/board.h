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
#include "tests/support/screen_places.h"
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
  std::string text(int x, int y, int len) const { return text_at(screen(), x, y, len); }
  std::string text(ScreenPos at, int len) const { return text(at.x, at.y, len); }
  int attr(int x, int y) const { return screen().cell(x, y).attr; }
  int attr(ScreenPos at) const { return attr(at.x, at.y); }
  // Node n's status label, and len columns from where a field of its panel
  // starts.
  std::string label(int node) const { return text(places_of(node).label, label_width); }
  std::string field(int node, panel_field f, int len) const { return text(field_at(node, f), len); }

  TempDir dir;
  ScriptedDevice device;

 private:
  ScopedCwd cwd_;
};
