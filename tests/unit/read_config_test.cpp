/*
 * Checks how sysop.cfg becomes the file names of each node: the first line is put before the
 * semaphore names, and each later line before one node's door file names, with no separator added.
 * read_config takes no path, so each test makes a directory of its own and works from inside it.
 * Most tests look at the Config that comes back; the last ones cover a file that cannot be read,
 * first as an error value and then through a whole run on a scripted device.
 */
#include "config/read_config.h"

#include <gtest/gtest.h>

#include <variant>

#include "tests/support/scripted_device.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads contents as "sysop.cfg" in a fresh directory.
Config read_from(const std::string& contents) {
  TempDir dir;
  dir.write("sysop.cfg", contents);
  // Declared after dir and so destroyed before it, while the directory is still there.
  ScopedCwd cwd(dir.path());
  std::variant<Config, ConfigError> read = read_config();
  EXPECT_TRUE(std::holds_alternative<Config>(read));
  // An ASSERT cannot be used in a function that returns a value, so a failed read is recorded
  // above and the caller goes on with an empty Config.
  return std::holds_alternative<Config>(read) ? std::get<Config>(read) : Config{};
}

TEST(ReadConfig, BuildsTheTwelveNames) {
  struct Case {
    const char* name;
    std::string file;
    std::string ready1, busy4, user1, user4;
  };
  const std::string dirs =
      "C:\\BBS\\SEM\\|C:\\BBS\\N1\\|C:\\BBS\\N2\\|C:\\BBS\\N3\\|C:\\BBS\\N4\\|";
  // Each | in dirs stands for a line end, so the same five paths can be tried with LF and with CR
  // LF.
  auto lines = [&](const std::string& eol) {
    std::string s = dirs;
    std::string out;
    for (char c : s) out += c == '|' ? eol : std::string(1, c);
    return out;
  };
  const std::string long_dir = "/" + std::string(199, 'd');  // 200 characters
  // Nodes 1 and 4 stand for the ends of the range. Where the file stops before line five, node 4
  // has no directory and its door file is the bare name: after byte 26 in the third line, /3/ and
  // /4/ are not read. In the 500,000-character cases the rest of the long line must be skipped,
  // not taken as further lines, or /1/ would no longer belong to node 1. The name follows the
  // 4,096th character directly, as the slash is never supplied.
  const Case cases[] = {
      {"DOS paths with LF", lines("\n"), "C:\\BBS\\SEM\\raready.1", "C:\\BBS\\SEM\\rabusy.4",
       "C:\\BBS\\N1\\dorinfo1.def", "C:\\BBS\\N4\\dorinfo1.def"},
      {"DOS paths with CR LF", lines("\r\n"), "C:\\BBS\\SEM\\raready.1", "C:\\BBS\\SEM\\rabusy.4",
       "C:\\BBS\\N1\\dorinfo1.def", "C:\\BBS\\N4\\dorinfo1.def"},
      {"byte 26 ends the file", "/s/\n/1/\n/2/\x1a/3/\n/4/\n", "/s/raready.1", "/s/rabusy.4",
       "/1/dorinfo1.def", "dorinfo1.def"},
      {"a last line without a line feed keeps its separator", "/s/\n/1/\n/2/\n/3/\n/4/",
       "/s/raready.1", "/s/rabusy.4", "/1/dorinfo1.def", "/4/dorinfo1.def"},
      {"an empty first line puts the semaphores here", "\n/1/\n/2/\n/3/\n/4/\n", "raready.1",
       "rabusy.4", "/1/dorinfo1.def", "/4/dorinfo1.def"},
      {"fewer than five lines", "/s/\n/1/\n", "/s/raready.1", "/s/rabusy.4", "/1/dorinfo1.def",
       "dorinfo1.def"},
      {"more than six lines", "/s/\n/1/\n/2/\n/3/\n/4/\n/5/\n/6/\n/7/\n", "/s/raready.1",
       "/s/rabusy.4", "/1/dorinfo1.def", "/4/dorinfo1.def"},
      {"a 200-character directory is one line at full length",
       long_dir + "/\n" + long_dir + "/n1/\n/2/\n/3/\n/4/\n", long_dir + "/raready.1",
       long_dir + "/rabusy.4", long_dir + "/n1/dorinfo1.def", "/4/dorinfo1.def"},
      {"an empty file", "", "raready.1", "rabusy.4", "dorinfo1.def", "dorinfo1.def"},
      {"of a 500,000-character line the first 4,096 are kept, and it is one line",
       std::string(500000, 'd') + "\n/1/\n/2/\n/3/\n/4/\n", std::string(4096, 'd') + "raready.1",
       std::string(4096, 'd') + "rabusy.4", "/1/dorinfo1.def", "/4/dorinfo1.def"},
      {"a 500,000-character last line without a line feed",
       "/s/\n/1/\n/2/\n/3/\n" + std::string(500000, 'd'), "/s/raready.1", "/s/rabusy.4",
       "/1/dorinfo1.def", std::string(4096, 'd') + "dorinfo1.def"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Config config = read_from(c.file);
    EXPECT_EQ(config.files_of(1).ready, c.ready1);
    EXPECT_EQ(config.files_of(4).busy, c.busy4);
    EXPECT_EQ(config.files_of(1).door_file, c.user1);
    EXPECT_EQ(config.files_of(4).door_file, c.user4);
  }
}

TEST(ReadConfig, EveryNodeGetsItsOwnNames) {
  const Config config = read_from("s/\na/\nb/\nc/\nd/\n");
  const char* dirs[] = {"a/", "b/", "c/", "d/"};
  for (int node = 1; node <= panel_nodes; ++node) {
    const std::string n = std::to_string(node);
    const std::string dir = dirs[node - 1];
    EXPECT_EQ(config.files_of(node).ready, "s/raready." + n);
    EXPECT_EQ(config.files_of(node).busy, "s/rabusy." + n);
    EXPECT_EQ(config.files_of(node).door_file, dir + "dorinfo1.def");
    // door_file has the same name in every node's directory; by_node carries the node's number as
    // well, dorinfo3.def for node 3.
    EXPECT_EQ(config.files_of(node).by_node, dir + "dorinfo" + n + ".def");
  }
}

// A file of five lines or fewer names four nodes, as it always has; each
// line after the fifth names one node more, up to the board's limit, but
// empty lines at the end of the file name none.
TEST(ReadConfig, LinesAfterTheFifthNameTheNodesAfterTheFourth) {
  // Three node lines more than the limit, so the last ones have to be dropped.
  std::string many = "s/\n";
  for (int n = 1; n <= max_nodes + 3; ++n) many += "n" + std::to_string(n) + "/\n";
  struct Case {
    const char* name;
    std::string file;
    int nodes;
    std::string last_door_file;  // of the last node named
  };
  // Three lines still make four nodes, the last two without a directory. An empty line counts when
  // a filled one follows it: with line six empty, f/ on line seven is node 6, not node 5. At the
  // end of the file empty lines are dropped, with or without a CR.
  const Case cases[] = {
      {"three lines", "s/\na/\nb/\n", 4, "dorinfo1.def"},
      {"five lines", "s/\r\na/\nb/\nc/\nd/\n", 4, "d/dorinfo1.def"},
      {"seven lines", "s/\na/\nb/\nc/\nd/\ne/\nf/", 6, "f/dorinfo1.def"},
      {"empty lines at the end", "s/\na/\nb/\nc/\nd/\ne/\n\n\r\n\n", 5, "e/dorinfo1.def"},
      {"an empty line between", "s/\na/\nb/\nc/\nd/\n\nf/\n", 6, "f/dorinfo1.def"},
      {"past the limit", many, max_nodes, "n250/dorinfo1.def"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Config config = read_from(c.file);
    // Stops the test on a wrong count, because the checks below use the count as a node number.
    ASSERT_EQ(config.named_nodes(), c.nodes);
    // One line for the semaphores and one for each node, so a file of three lines is filled up to
    // five.
    EXPECT_EQ(config.lines.size(), static_cast<std::size_t>(c.nodes + 1));
    EXPECT_EQ(config.files_of(c.nodes).door_file, c.last_door_file);
    EXPECT_EQ(config.files_of(c.nodes).ready, "s/raready." + std::to_string(c.nodes));
    EXPECT_EQ(config.files_of(c.nodes).busy, "s/rabusy." + std::to_string(c.nodes));
  }
  // A stored line keeps its line feed but loses the CR before it.
  EXPECT_EQ(read_from("s/\r\na/\nb/\nc/\nd/\ne/\n").lines[0].paths, "s/\n");
}

TEST(ReadConfig, MissingOrUnusableFileIsAnErrorThatSaysNothing) {
  // On Linux a directory can be opened for reading and fails only when read, so opening alone does
  // not tell it from a file; both cases must give the same error.
  for (const bool as_directory : {false, true}) {
    SCOPED_TRACE(as_directory ? "a directory in its place" : "missing");
    TempDir dir;
    if (as_directory) dir.mkdir("sysop.cfg");
    ScopedCwd cwd(dir.path());
    const std::variant<Config, ConfigError> read = read_config();
    ASSERT_TRUE(std::holds_alternative<ConfigError>(read));
    EXPECT_EQ(std::get<ConfigError>(read), ConfigError::cannot_open);
  }
}

TEST(ReadConfig, MissingOrUnusableFileEndsTheProgramWithItsMessages) {
  struct Case {
    const char* name;
    bool as_directory;
  };
  const Case cases[] = {{"missing", false}, {"a directory in its place", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.as_directory) dir.mkdir("sysop.cfg");
    ScopedCwd cwd(dir.path());
    ScriptedDevice device;
    device.keys = {' '};
    // Two nodes is an accepted count, so the messages and the status of 1 come from the
    // configuration and not from the argument.
    EXPECT_EQ(run_nodewatch(device, {"2"}), 1);
    EXPECT_EQ(device.messages,
              "\nCan't locate the sysop.cfg file...\n"
              "Please make sure it is in this directory!\n"
              "If you need more help, consult the docs.\n"
              "Press any key to exit....\n");
    EXPECT_TRUE(device.keys.empty()) << "waits for one keystroke";
    EXPECT_EQ(device.presents, 0) << "nothing drawn";
  }
}

}  // namespace
