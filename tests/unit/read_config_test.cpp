#include "config/read_config.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/support/scripted_device.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads contents as "sysop.cfg" in a fresh directory.
void read_from(const std::string& contents) {
  TempDir dir;
  dir.write("sysop.cfg", contents);
  ScopedCwd cwd(dir.path());
  reset_config_tables();
  read_config();
}

TEST(ReadConfig, BuildsTheTwelveNames) {
  struct Case {
    const char* name;
    std::string file;
    std::string ready1, busy4, user1, user4;
  };
  const std::string dirs =
      "C:\\BBS\\SEM\\|C:\\BBS\\N1\\|C:\\BBS\\N2\\|C:\\BBS\\N3\\|C:\\BBS\\N4\\|";
  auto lines = [&](const std::string& eol) {
    std::string s = dirs;
    std::string out;
    for (char c : s) out += c == '|' ? eol : std::string(1, c);
    return out;
  };
  const std::string long_dir = "/" + std::string(199, 'd');  // 200 characters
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
    read_from(c.file);
    EXPECT_EQ(bbs_line_ready[0].ready, c.ready1);
    EXPECT_EQ(bbs_line_busy[3].busy, c.busy4);
    EXPECT_EQ(bbs_line_user[1].dorinfo, c.user1);
    EXPECT_EQ(bbs_line_user[4].dorinfo, c.user4);
  }
}

TEST(ReadConfig, EveryNodeGetsItsOwnNames) {
  read_from("s/\na/\nb/\nc/\nd/\n");
  const char* dirs[] = {"a/", "b/", "c/", "d/"};
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    EXPECT_EQ(bbs_line_ready[i].ready, "s/raready." + n);
    EXPECT_EQ(bbs_line_busy[i].busy, "s/rabusy." + n);
    EXPECT_EQ(bbs_line_user[i + 1].dorinfo, std::string(dirs[i]) + "dorinfo1.def");
    EXPECT_EQ(bbs_line_user[i + 1].by_node, std::string(dirs[i]) + "dorinfo" + n + ".def");
  }
}

TEST(ReadConfig, KeepsTheLinesAsRead) {
  read_from("s/\r\na/\nb/\nc/\nd/\ne/\nf/\n");
  EXPECT_EQ(config[0].paths, "s/\n");
  EXPECT_EQ(config[5].paths, "e/\n");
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
    reset_config_tables();
    console_reset();
    ScriptedDevice device;
    device.keys = {' '};
    EXPECT_EQ(run_nodewatch(device, {"2"}), 1);
    EXPECT_EQ(device.messages,
              "\nCan't locate the sysop.cfg file...\n"
              "Please make sure it is in this directory!\n"
              "If you need more help, consult the docs.\n"
              "Press any key to exit....\n");
    EXPECT_TRUE(device.keys.empty()) << "waits for one keystroke";
    EXPECT_EQ(device.presents, 0) << "nothing drawn";
    console_detach();
  }
}

}  // namespace
