#pragma once
// Reading a door file into the caller panels: the input is "dorinfo1.def".
// All four nodes are configured with the same door file, so each input is
// drawn at every panel's origin. A second pass follows with an ordinary
// caller on nodes 1 and 3 and nodes 2 and 4 off-hook, which blanks what the
// input drew.
//
// After each pass: the cursor is on the screen, every cell written is one a
// panel recorded (so nothing is left behind when it is blanked) and lies in
// that node's panel, up to its right edge, nothing the
// first pass drew survives the second unless the second drew there too, the
// screen reaches the terminal without a control code in any character set, and no file or
// descriptor was left behind.

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "config/read_config.h"
#include "console/console.h"
#include "layout/screen_map.h"
#include "nodes/board.h"
#include "nodes/panel.h"
#include "nodes/scan.h"
#include "tests/support/board_files.h"
#include "tests/support/door_file.h"
#include "tests/support/harness/checks.h"
#include "tests/support/scripted_device.h"
#include "tests/support/temp_dir.h"

namespace fuzz {

class DoorFileHarness {
 public:
  // Reads the "sysop.cfg" of a board of its own, whose files stay for as
  // long as the harness runs.
  DoorFileHarness() : door_(board_.dir / "door/dorinfo1.def"), stamps_(make_board(board_)) {
    device_.set_time(2026, 12, 22, 10, 0);
    ScopedCwd cwd(board_.path());
    config_ = std::get<Config>(read_config());
  }

  std::string run(const std::uint8_t* data, std::size_t size) {
    if (!overwrite_file(door_, data, size)) return "cannot write the door file";
    const DescriptorCheck descriptors;
    Board board = ::make_board(config_, panel_nodes);
    Console console(&device_);
    const TextScreen& screen = console.screen();
    for (NodeWatch& w : board.watches) w.state = NodeState::in_use;
    read_callers(board);
    draw_panels(board, console);
    std::array<PanelCover, panel_nodes> first;
    for (int i = 0; i < panel_nodes; ++i) first[i] = board.watches[i].cover;
    std::string problem =
        first_problem({cursor_problem(screen), covers_problem(board), panel_problem(board),
                       written_problem(board, screen, true), renderers_.problem(screen)});
    if (!problem.empty()) return "first pass: " + problem;

    if (!overwrite_file(door_, door("ANN", "LEE", "PARIS", "20", "30")))
      return "cannot write the door file";
    device_.now_ms += 60 * 1000;
    const NodeState second[] = {NodeState::in_use, NodeState::off_hook, NodeState::in_use,
                                NodeState::off_hook};
    for (int node = 1; node <= panel_nodes; ++node) board.watch(node).state = second[node - 1];
    read_callers(board);
    draw_panels(board, console);
    problem = first_problem({cursor_problem(screen), covers_problem(board), panel_problem(board),
                             written_problem(board, screen, false),
                             blanked_problem(board, screen, first), renderers_.problem(screen)});
    if (!problem.empty()) return "second pass: " + problem;
    return first_problem({stamps_.problem(), descriptors.problem()});
  }

 private:
  // Every node reads the one door file, in door/.
  static DirStamps make_board(const BoardFiles& board) {
    board.dir.mkdir("door");
    board.write_absolute_config("sem/\ndoor/\ndoor/\ndoor/\ndoor/\n");
    board.dir.write("door/dorinfo1.def", "");
    return DirStamps({board.path(), board.dir / "sem", board.dir / "door"});
  }

  // Which cells the panels' covers hold, by screen position.
  using CoverMap = std::array<bool, screen_columns * screen_rows>;
  template <typename Covers>
  static CoverMap cover_map(const Covers& covers) {
    CoverMap map{};
    for (const PanelCover& c : covers)
      for (const TextCover& f : c.field)
        for (int i = 0; i < f.count; ++i)
          if (screen_position_valid(f.cells[i].x, f.cells[i].y))
            map[(f.cells[i].y - 1) * screen_columns + (f.cells[i].x - 1)] = true;
    return map;
  }

  static std::array<PanelCover, panel_nodes> covers_of(const Board& board) {
    std::array<PanelCover, panel_nodes> covers;
    for (int i = 0; i < panel_nodes; ++i) covers[i] = board.watches[i].cover;
    return covers;
  }

  static std::string covers_problem(const Board& board) {
    for (const NodeWatch& w : board.watches)
      for (const TextCover& f : w.cover.field) {
        if (f.count < 0 || f.count > TextCover::capacity) return "a cover count out of range";
        for (int i = 0; i < f.count; ++i)
          if (!screen_position_valid(f.cells[i].x, f.cells[i].y))
            return "a cover cell off the screen";
      }
    return {};
  }

  // Caller text stays in its node's panel: its three rows, from the panel's
  // column to its right edge.
  static std::string panel_problem(const Board& board) {
    for (int n = 1; n <= panel_nodes; ++n) {
      const NodePlaces& p = places_of(n);
      for (const TextCover& f : board.watch(n).cover.field)
        for (int i = 0; i < f.count; ++i) {
          const CellPos c = f.cells[i];
          if (c.x < p.panel.x || c.x > p.panel_right || c.y <= p.panel.y || c.y > p.panel.y + 3)
            return "node " + std::to_string(n) + " drew at " + std::to_string(c.x) + "," +
                   std::to_string(c.y) + ", outside its panel";
        }
    }
    return {};
  }

  // The screen starts blank. After the first pass every cell that differs
  // from a blank one is a cell a panel recorded; after the second, blanking
  // may change colours, but every cell showing a character is recorded.
  static std::string written_problem(const Board& board, const TextScreen& screen,
                                     bool first_pass) {
    const auto& cells = screen.cells();
    const CoverMap covered = cover_map(covers_of(board));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const bool changed = first_pass ? !(cells[i] == Cell{}) : cells[i].ch != ' ';
      if (changed && !covered[i])
        return "cell " + std::to_string(i % screen_columns + 1) + "," +
               std::to_string(i / screen_columns + 1) + " written unrecorded";
    }
    return {};
  }

  // What the first pass drew and the second did not draw over is blank.
  static std::string blanked_problem(const Board& board, const TextScreen& screen,
                                     const std::array<PanelCover, panel_nodes>& first) {
    const CoverMap covered = cover_map(covers_of(board));
    for (const PanelCover& c : first)
      for (const TextCover& f : c.field)
        for (int i = 0; i < f.count; ++i) {
          const CellPos p = f.cells[i];
          if (screen_position_valid(p.x, p.y) && !covered[(p.y - 1) * screen_columns + (p.x - 1)] &&
              screen.cell(p.x, p.y).ch != ' ')
            return "cell " + std::to_string(p.x) + "," + std::to_string(p.y) + " left behind";
        }
    return {};
  }

  BoardFiles board_;
  std::string door_;
  Config config_;
  ScriptedDevice device_;
  EveryCharset renderers_;
  DirStamps stamps_;
};

}  // namespace fuzz
