#include "config/door_names.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "config/read_config.h"
#include "nodes/board.h"
#include "nodes/scan.h"
#include "tests/support/door_file.h"
#include "tests/support/temp_dir.h"

namespace {

// A board whose node alone is in use, with the one door file on_disk in
// its directory and no dorinfo1.def: whether the scan takes it for the
// node's own.
struct Found {
  bool caller = false;
  bool by_node = false;
};
Found scan_node_with(int node, DoorNames names, const std::string& on_disk) {
  TempDir dir;
  std::string cfg = "sem/\n";
  for (int n = 1; n <= node; ++n) cfg += "n" + std::to_string(n) + "/\n";
  dir.write("sysop.cfg", cfg);
  dir.mkdir("sem");
  dir.write("sem/rabusy." + std::to_string(node), "");
  const std::string own = "n" + std::to_string(node);
  dir.mkdir(own);
  dir.write(own + "/" + on_disk, door("JOHN", "SMITH", "PERTH", "100", "45"));
  ScopedCwd cwd(dir.path());
  std::variant<Config, ConfigError> config = read_config(names);
  EXPECT_TRUE(std::holds_alternative<Config>(config));
  if (!std::holds_alternative<Config>(config)) return {};
  Board board = make_board(std::get<Config>(std::move(config)), node);
  scan_board(board);
  const NodeWatch& w = board.watch(node);
  return {w.caller.has_value(), w.door_read.by_node};
}

// Past node 9 each scheme has its own names; since names are looked up in
// any case, the letters ENiGMA gives nodes 11 to 36 keep theirs, and
// another board's name is no door file of the node.
TEST(DoorNames, EachSchemeFindsItsOwnNamesPastNodeNine) {
  struct Case {
    int node;
    DoorNames names;
    const char* name;     // as door_file_of_node gives it
    const char* on_disk;  // the only door file in the node's directory
    bool found;
  };
  const DoorNames hex = DoorNames::hex, enigma = DoorNames::enigma;
  const Case cases[] = {
      {9, hex, "dorinfo9.def", "DORINFO9.DEF", true},
      {10, hex, "dorinfoa.def", "DORINFOA.DEF", true},
      {10, hex, "dorinfoa.def", "dorinfoa.def", true},
      {10, hex, "dorinfoa.def", "DORINFO0.DEF", false},
      {11, hex, "dorinfob.def", "DORINFOB.DEF", true},
      {11, hex, "dorinfob.def", "DORINFOa.DEF", false},
      {16, hex, "dorinfo10.def", "DORINFO10.DEF", true},
      {16, hex, "dorinfo10.def", "DORINFOf.DEF", false},
      {250, hex, "dorinfofa.def", "DORINFOFA.DEF", true},
      {9, enigma, "dorinfo9.def", "DORINFO9.DEF", true},
      {10, enigma, "DORINFO0.DEF", "DORINFO0.DEF", true},
      {10, enigma, "DORINFO0.DEF", "DORINFOA.DEF", false},
      {11, enigma, "DORINFOa.DEF", "DORINFOa.DEF", true},
      {11, enigma, "DORINFOa.DEF", "dorinfoa.def", true},
      {11, enigma, "DORINFOa.DEF", "DORINFOA.DEF", false},
      {11, enigma, "DORINFOa.DEF", "DORINFOB.DEF", false},
      {16, enigma, "DORINFOf.DEF", "DORINFOf.DEF", true},
      {16, enigma, "DORINFOf.DEF", "DORINFOF.DEF", false},
      {16, enigma, "DORINFOf.DEF", "DORINFO10.DEF", false},
      {37, enigma, "DORINFO{.DEF", "DORINFO{.DEF", true},
      {250, enigma, "DORINFO\u0150.DEF", "DORINFO\u0150.DEF", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(door_names_word(c.names)) + " node " + std::to_string(c.node) + ", " +
                 c.on_disk);
    EXPECT_EQ(door_file_of_node(c.node, c.names).name, c.name);
    const Found found = scan_node_with(c.node, c.names, c.on_disk);
    EXPECT_EQ(found.caller, c.found);
    EXPECT_TRUE(found.by_node) << "dorinfo1.def is looked for first";
  }
}

}  // namespace
