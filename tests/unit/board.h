#pragma once
// The board on real files for unit tests: "sysop.cfg" read into the
// program's board value, the current directory moved there, and a console
// on a scripted device.

#include <string>
#include <string_view>
#include <variant>

#include "config/read_config.h"
#include "console/console.h"
#include "nodes/board.h"
#include "nodes/panel.h"
#include "nodes/scan.h"
#include "outputs/caller_bell.h"
#include "sessions/session_tracker.h"
#include "tests/support/board_files.h"
#include "tests/support/door_file.h"
#include "tests/support/screen_places.h"
#include "tests/support/scripted_device.h"
#include "tests/support/temp_dir.h"

class TestBoard : public BoardFiles {
 public:
  // bell: ring for each new caller, as --bell does.
  explicit TestBoard(int nodes = 4, bool bell = false) : bell_(bell), cwd_(path()) {
    device.set_time(2026, 12, 22, 10, 0);
    model = make_board(std::get<Config>(read_config()), nodes);
  }

  // The monitor's scan and its labels.
  void scan() {
    read_states(model);
    draw_status_labels(model, console);
  }
  // The door files and the panels, then the pass's events to the session
  // tracker, and the bell for the callers it saw log on.
  void draw_callers() {
    read_callers(model);
    draw_panels(model, console);
    const std::vector<Event> events = sessions.pass(seen_by_pass(model), console.clock_seconds());
    if (bell_) ring_for_new_callers(events, console);
  }
  // Both, as a pass has them, without the spinner's pauses.
  void pass() {
    scan();
    draw_callers();
  }
  // What the last pass saw of node n.
  NodeSeen seen(int node) const {
    return seen_by_pass(model).at(static_cast<std::size_t>(node - 1));
  }
  NodeState state(int node) const { return seen(node).state; }

  TextScreen& screen() { return console.screen(); }
  const TextScreen& screen() const { return console.screen(); }
  std::string text(int x, int y, int len) const { return text_at(screen(), x, y, len); }
  std::string text(ScreenPos at, int len) const { return text(at.x, at.y, len); }
  int attr(int x, int y) const { return screen().cell(x, y).attr; }
  int attr(ScreenPos at) const { return attr(at.x, at.y); }
  // Node n's status label, and len columns from where a field of its panel
  // starts.
  std::string label(int node) const { return text(places_of(node).label, label_width); }
  std::string field(int node, panel_field f, int len) const { return text(field_at(node, f), len); }

  ScriptedDevice device;
  Console console{&device};
  Board model;
  SessionTracker sessions;

 private:
  bool bell_;
  ScopedCwd cwd_;
};
