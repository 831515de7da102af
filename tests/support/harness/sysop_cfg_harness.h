#pragma once
// Reading "sysop.cfg" and building the twelve watched names: the input is the
// file. For as long as the harness lives, the current directory is its
// board ("sem/" with semaphores in mixed case, "n1/" and "n2/" with door
// files, "n4/dorinfo1.def" a directory), so that names built from a
// real-looking file find real files.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "config/file_lookup.h"
#include "config/read_config.h"
#include "config/text_file.h"
#include "nodes/board.h"
#include "tests/support/board_files.h"
#include "tests/support/door_file.h"
#include "tests/support/harness/checks.h"

namespace fuzz {

class SysopCfgHarness {
 public:
  SysopCfgHarness() : cwd_(board_.path()), stamps_(make_board(board_)) {}

  std::string run(const std::uint8_t* data, std::size_t size) {
    if (!overwrite_file(board_.dir / "sysop.cfg", data, size)) return "cannot write sysop.cfg";
    const DescriptorCheck descriptors;
    std::variant<Config, ConfigError> read = read_config();
    if (!std::holds_alternative<Config>(read)) return "sysop.cfg did not open";
    const Config& config = std::get<Config>(read);
    Board board = ::make_board(config, panel_nodes);
    return first_problem({lines_problem(config, data, size), names_problem(config),
                          lookup_problem(board), stamps_.problem(), descriptors.problem()});
  }

 private:
  static DirStamps make_board(const BoardFiles& board) {
    board.dir.mkdir("n4/dorinfo1.def");
    for (const char* f : {"sem/RAREADY.1", "sem/rabusy.1", "sem/raready.2", "sem/RaBusy.3"})
      board.dir.write(f, "");
    const std::string caller = door("JOHN", "SMITH", "HOME", "100", "45");
    board.door_file(1, caller);
    board.door_file(2, caller, "DORINFO1.DEF");
    board.write_config("");
    std::vector<std::string> dirs = {board.path(), board.dir / "sem"};
    for (int n = 1; n <= 4; ++n) dirs.push_back(board.dir / ("n" + std::to_string(n)));
    return DirStamps(std::move(dirs));
  }

  static std::string directory_of(const std::string& line) {
    return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
  }

  // The lines kept are the file as text mode reads it, as far as
  // read_config reads, cut after its fifth line: nothing is lost, added or
  // moved between lines.
  static std::string lines_problem(const Config& config, const std::uint8_t* data,
                                   std::size_t size) {
    TextFile file = TextFile::of_bytes(
        {reinterpret_cast<const char*>(data), std::min(size, config_read_limit)});
    std::string text;
    for (int c = file.get(); c >= 0; c = file.get()) text += static_cast<char>(c);
    std::string joined;
    bool ended = false;  // a line came back empty or without its line feed
    for (int slot = 0; slot < config_lines; ++slot) {
      const std::string& line = config.lines[slot].paths;
      if (ended && !line.empty()) return "line " + std::to_string(slot + 1) + " after the end";
      const std::size_t lf = line.find('\n');
      if (lf != std::string::npos && lf + 1 != line.size())
        return "line " + std::to_string(slot + 1) + " holds a line feed before its end";
      if (line.empty() || lf == std::string::npos) ended = true;
      joined += line;
    }
    if (text.compare(0, joined.size(), joined) != 0) return "the lines are not the file's text";
    if (ended && joined.size() != text.size()) return "the lines end before the file's text";
    return {};
  }

  static std::string names_problem(const Config& config) {
    const std::string sem = directory_of(config.lines[0].paths);
    for (int n = 1; n <= panel_nodes; ++n) {
      const std::string node = std::to_string(n);
      const NodeFiles& files = config.files_of(n);
      const std::string dir = directory_of(config.lines[n].paths);
      if (files.ready != sem + "raready." + node) return "ready name " + node;
      if (files.busy != sem + "rabusy." + node) return "busy name " + node;
      if (files.door_file != dir + "dorinfo1.def") return "door file name " + node;
      if (files.by_node != dir + "dorinfo" + node + ".def") return "door file name by node " + node;
    }
    return {};
  }

  // Looks every name up as a pass does. Where a line names one of the
  // board's own directories, the answer is known, whatever case the files
  // have on disk.
  static std::string lookup_problem(Board& board) {
    const Config& config = board.config;
    board.lookup.new_pass();
    const bool sem_is_board = directory_of(config.lines[0].paths) == "sem/";
    const bool ready[panel_nodes] = {true, true, false, false};
    const bool busy[panel_nodes] = {true, false, true, false};
    for (int n = 1; n <= panel_nodes; ++n) {
      const bool r = board.lookup.present(config.files_of(n).ready);
      const bool b = board.lookup.present(config.files_of(n).busy);
      if (sem_is_board && (r != ready[n - 1] || b != busy[n - 1]))
        return "semaphores of node " + std::to_string(n) + " seen wrongly";
    }
    for (int n = 1; n <= panel_nodes; ++n) {
      TextFile file = board.lookup.open(config.files_of(n).door_file, 4096);
      std::string first;
      const bool read = file.read_line(first, 4096);
      const std::string dir = directory_of(config.lines[n].paths);
      const bool has_door = dir == "n1/" || dir == "n2/";
      const bool has_none = dir == "n3/" || dir == "n4/";
      if ((has_door && (!read || first != "KELVARET BBS\n")) || (has_none && file.is_open()))
        return "door file of node " + std::to_string(n) + " seen wrongly";
    }
    return {};
  }

  BoardFiles board_;
  ScopedCwd cwd_;
  DirStamps stamps_;
};

}  // namespace fuzz
