#pragma once
// The board on real files for unit tests, with the program's tables reset
// and "sysop.cfg" read, the current directory moved there, and the console
// on a scripted device.

#include <string>
#include <string_view>

#include "config/read_config.h"
#include "console/console.h"
#include "nodes/node_tables.h"
#include "tests/support/board_files.h"
#include "tests/support/door_file.h"
#include "tests/support/screen_places.h"
#include "tests/support/scripted_device.h"
#include "tests/support/temp_dir.h"

class Board : public BoardFiles {
 public:
  explicit Board(int nodes = 4) : cwd_(path()) {
    console_reset();
    reset_config_tables();
    reset_node_tables();
    console_use(device);
    device.set_time(2026, 12, 22, 10, 0);
    read_config();
    MAX_NODES = static_cast<std::int16_t>(nodes);
  }

  ~Board() { console_detach(); }

  TextScreen& screen() const { return console_screen(); }
  std::string text(int x, int y, int len) const { return text_at(screen(), x, y, len); }
  std::string text(ScreenPos at, int len) const { return text(at.x, at.y, len); }
  int attr(int x, int y) const { return screen().cell(x, y).attr; }
  int attr(ScreenPos at) const { return attr(at.x, at.y); }
  // Node n's status label, and len columns from where a field of its panel
  // starts.
  std::string label(int node) const { return text(places_of(node).label, label_width); }
  std::string field(int node, panel_field f, int len) const { return text(field_at(node, f), len); }

  ScriptedDevice device;

 private:
  ScopedCwd cwd_;
};
