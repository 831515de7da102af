#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "screen/draw_screen.h"
#include "tests/unit/board.h"

namespace {

// Ways a watched name can be something other than a readable regular file.
struct Replacement {
  const char* name;
  void (*make)(const std::string& path, const TempDir& dir);
  bool reads_as_missing = false;  // a name that leads nowhere
};

const Replacement replacements[] = {
    {"a FIFO", [](const std::string& p, const TempDir&) { mkfifo(p.c_str(), 0644); }},
    {"a directory", [](const std::string& p, const TempDir&) { ::mkdir(p.c_str(), 0755); }},
    {"a symlink to a device",
     [](const std::string& p, const TempDir&) { symlink("/dev/zero", p.c_str()); }},
    {"a character device",
     [](const std::string& p, const TempDir&) {
       // Only root may make device nodes; the symlink case covers the rest.
       if (mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0) symlink("/dev/null", p.c_str());
     }},
    {"a dangling symlink",
     [](const std::string& p, const TempDir& d) { symlink((d / "gone").c_str(), p.c_str()); },
     true},
    {"a symlink loop",
     [](const std::string& p, const TempDir&) {
       symlink((p + ".b").c_str(), p.c_str());
       symlink(p.c_str(), (p + ".b").c_str());
     }},
};

TEST(HostileFiles, SemaphoresThatAreNotFilesCountAsAbsent) {
  for (const Replacement& r : replacements) {
    SCOPED_TRACE(r.name);
    TestBoard board(1);
    r.make(board.dir / "sem/raready.1", board.dir);
    r.make(board.dir / "sem/rabusy.1", board.dir);
    board.pass();
    EXPECT_EQ(board.state(1), NodeState::off_hook);
  }
}

TEST(HostileFiles, DoorFilesThatAreNotFilesLeaveThePanelAlone) {
  for (const Replacement& r : replacements) {
    SCOPED_TRACE(r.name);
    TestBoard board(1);
    board.set(1, 'b');
    board.door_file(1, door("JOHN", "SMITH", "HOME", "10", "20"));
    board.pass();
    board.dir.remove("n1/dorinfo1.def");
    r.make(board.dir / "n1/dorinfo1.def", board.dir);
    board.pass();
    EXPECT_EQ(board.text(14, 9, 10), "JOHN SMITH");
    EXPECT_EQ(board.text(33, 10, 4), " 20 ");
  }
}

TEST(HostileFiles, ScreenFilesThatAreNotFilesDrawNothing) {
  for (const Replacement& r : replacements) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    ScopedCwd cwd(dir.path());
    Console console;
    r.make(dir / "kelvaret.ans", dir);
    draw_screen(console);
    // A name that leads nowhere is no screen file at all: the built-in art.
    const bool blank = console.screen().cells() == TextScreen().cells();
    EXPECT_EQ(blank, !r.reads_as_missing);
  }
}

TEST(HostileFiles, AHugeSparseDoorFileIsReadOnlyAsFarAsNeeded) {
  TestBoard board(1);
  board.set(1, 'b');
  const std::string path = board.dir / "n1/dorinfo1.def";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 2LL << 30), 0);  // 2 GB of zero bytes, taking no disk
  ::close(fd);
  board.pass();
  EXPECT_EQ(board.state(1), NodeState::in_use);
  EXPECT_EQ(board.text(33, 10, 3), " 0 ");
}

TEST(HostileFiles, AHugeDirectoryOfUpperCaseNames) {
  TestBoard board(2);
  for (int i = 0; i < 100000; ++i) {
    const std::string name = board.dir / ("sem/FILE" + std::to_string(i) + ".TXT");
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  board.dir.write("sem/RABUSY.2", "");
  board.dir.write("sem/RAREADY.1", "");
  board.door_file(2, door("BIG", "DIR", "", "1", "5"));
  board.pass();
  board.pass();
  EXPECT_EQ(board.state(1), NodeState::ready);
  EXPECT_EQ(board.state(2), NodeState::in_use);
  EXPECT_EQ(board.text(50, 9, 7), "BIG DIR");
}

TEST(HostileFiles, ADoorFileRewrittenAllTheTimeIsShownWholeOnceItSettles) {
  TestBoard board(1);
  board.set(1, 'b');
  const std::string path = board.dir / "n1/dorinfo1.def";
  std::atomic<bool> stop{false};
  // Deletes and rewrites the file in small pieces, as a board does, as fast as
  // it can: the reader sees it missing, empty and half written.
  std::thread writer([&] {
    const std::string contents[] = {door("ALEXANDRA", "KOWALCZYK", "GDANSK", "50", "60"),
                                    door("BO", "LI", "X", "5", "9")};
    for (int k = 0; !stop; ++k) {
      ::unlink(path.c_str());
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) continue;
      const std::string& c = contents[k % 2];
      for (std::size_t i = 0; i < c.size(); i += 7)
        if (::write(fd, c.data() + i, std::min<std::size_t>(7, c.size() - i)) < 0) break;
      ::close(fd);
    }
  });
  for (int i = 0; i < 300; ++i) board.pass();
  stop = true;
  writer.join();
  board.door_file(1, door("FINAL", "CALLER", "HOME TOWN", "77", "30"));
  board.pass();
  board.pass();
  EXPECT_EQ(board.text(14, 9, 30), "FINAL CALLER" + std::string(18, ' '));
  EXPECT_EQ(board.text(16, 10, 5), "77   ");
  EXPECT_EQ(board.text(17, 11, 20), "HOME TOWN" + std::string(11, ' '));
}

// Root reads any file whatever its mode, so unreadable files are tried in a
// child that has given up root (or is not root to begin with).
TEST(HostileFiles, UnreadableFilesCountAsAbsent) {
  TestBoard board(2);
  board.set(1, 'B');
  chmod((board.dir / "sem/rabusy.1").c_str(), 0);  // node 1: only "ready" can be read
  board.set(2, 'b');
  board.door_file(2, door("JOHN", "SMITH", "HOME", "10", "20"));
  chmod((board.dir / "n2/dorinfo1.def").c_str(), 0);
  chmod(board.dir.path().c_str(), 0755);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        board.pass();
        const bool ok = board.state(1) == NodeState::ready && board.state(2) == NodeState::in_use &&
                        board.text(50, 9, 4) == "    ";
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
