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
#include <vector>

#include "config/file_lookup.h"
#include "config/read_config.h"
#include "config/text_file.h"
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
    reset_config_tables();
    read_config();
    return first_problem({lines_problem(data, size), names_problem(), lookup_problem(),
                          stamps_.problem(), descriptors.problem()});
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
  // read_config reads, cut after its sixth line: nothing is lost, added or
  // moved between lines.
  static std::string lines_problem(const std::uint8_t* data, std::size_t size) {
    TextFile file = TextFile::of_bytes(
        {reinterpret_cast<const char*>(data), std::min(size, config_read_limit)});
    std::string text;
    for (int c = file.get(); c >= 0; c = file.get()) text += static_cast<char>(c);
    std::string joined;
    bool ended = false;  // a line came back empty or without its line feed
    for (int slot = 0; slot < config_slots; ++slot) {
      const std::string& line = config[slot].paths;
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

  static std::string names_problem() {
    const std::string sem = directory_of(config[0].paths);
    for (int i = 0; i < 4; ++i) {
      const std::string node = std::to_string(i + 1);
      if (bbs_line_ready[i].ready != sem + "raready." + node) return "ready name " + node;
      if (bbs_line_busy[i].busy != sem + "rabusy." + node) return "busy name " + node;
      if (bbs_line_user[i + 1].dorinfo != directory_of(config[i + 1].paths) + "dorinfo1.def")
        return "door file name " + node;
      if (bbs_line_user[i + 1].by_node !=
          directory_of(config[i + 1].paths) + "dorinfo" + node + ".def")
        return "door file name by node " + node;
    }
    if (!bbs_line_user[0].dorinfo.empty() || !bbs_line_user[5].dorinfo.empty())
      return "a door file name outside nodes 1 to 4";
    return {};
  }

  // Looks every name up as a pass does. Where a line names one of the
  // board's own directories, the answer is known, whatever case the files
  // have on disk.
  static std::string lookup_problem() {
    lookup_new_pass();
    const bool sem_is_board = directory_of(config[0].paths) == "sem/";
    const bool ready[4] = {true, true, false, false};
    const bool busy[4] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
      const bool r = file_present(bbs_line_ready[i].ready);
      const bool b = file_present(bbs_line_busy[i].busy);
      if (sem_is_board && (r != ready[i] || b != busy[i]))
        return "semaphores of node " + std::to_string(i + 1) + " seen wrongly";
    }
    for (int n = 1; n <= 4; ++n) {
      TextFile file = open_watched(bbs_line_user[n].dorinfo, 4096);
      std::string first;
      const bool read = file.read_line(first, 4096);
      const std::string dir = directory_of(config[n].paths);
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
