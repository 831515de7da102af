/*
 * Checks how changes in real directories reach a reader: told by the kernel through inotify where
 * that works, and by looking every time where it does not. A test registers files or directories,
 * does a first take(), which tells everything, then changes something and takes again; the id from
 * registering is the index into the answer. Changes and their news are real, but the times given
 * to the watch are invented, so a minute passes at once. The last test stands alone and checks
 * which file system types count as remote.
 */
#include "watch/directory_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"
#include "watch/file_system_kind.h"

namespace {

namespace fs = std::filesystem;
using Clock = DirectoryWatch::Clock;
using namespace std::chrono_literals;

// Times handed to the watch are offsets from here and are never read from a real clock.
const Clock::time_point start{};

// The kernel's news, waited for as a reader would: true once the watch's
// descriptor is readable.
bool news_within(const DirectoryWatch& watch, int ms = 2000) {
  pollfd p{watch.fd(), POLLIN, 0};
  // A timeout gives 0 and an error -1, both false. The news is only seen, not read, so it is still
  // there for the watch to take.
  return ::poll(&p, 1, ms) == 1;
}

// Written in place, through one open and close.
void write_in_place(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(DirectoryWatch, ToldOfWhatChangesTheWatchedNames) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> change;
    bool file_told;             // the watch of dir/raready.1
    bool directory_told;        // the watch of dir as a whole
    bool there_before = false;  // dir/raready.1 is there before the change
  };
  const Case cases[] = {
      {"created", [](const TempDir& t) { t.write("dir/raready.1", ""); }, true, true},
      {"created in upper case", [](const TempDir& t) { t.write("dir/RAREADY.1", ""); }, true, true},
      {"removed", [](const TempDir& t) { t.remove("dir/old.1"); }, false, true},
      {"the watched one removed", [](const TempDir& t) { t.remove("dir/raready.1"); }, true, true,
       true},
      {"written in place", [](const TempDir& t) { write_in_place(t / "dir/raready.1", "line\n"); },
       true, true},
      {"renamed away",
       [](const TempDir& t) { fs::rename(t / "dir/raready.1", t / "dir/rabusy.1"); }, true, true,
       true},
      {"made unreadable", [](const TempDir& t) { chmod((t / "dir/raready.1").c_str(), 0); }, true,
       true, true},
      {"the directory made unreadable", [](const TempDir& t) { chmod((t / "dir").c_str(), 0); },
       true, true, true},
      {"another name written", [](const TempDir& t) { t.write("dir/other.log", "x"); }, false,
       true},
      {"a file beside the directory", [](const TempDir& t) { t.write("beside", "x"); }, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    t.mkdir("dir");
    t.write("dir/old.1", "");
    if (c.there_before) t.write("dir/raready.1", "");
    DirectoryWatch watch;
    const WatchId file = watch.watch_file(t / "dir/raready.1");
    const WatchId dir = watch.watch_directory(t / "dir");
    ASSERT_TRUE(watch.directories().at(0).watched());
    EXPECT_EQ(watch.take(start), (std::vector<bool>{true, true}));  // the first look: all
    // Nothing has changed since the first look, so both are quiet; what is told below comes from
    // the change alone.
    EXPECT_EQ(watch.take(start + 1s), (std::vector<bool>{false, false}));

    c.change(t);
    // Where news is due, the wait may last two seconds and ends as soon as it comes. Where none is
    // due the whole time is spent, so it is kept to 100 ms.
    EXPECT_EQ(news_within(watch, c.directory_told ? 2000 : 100), c.directory_told);
    watch.read_news(start + 2s);
    // Only news of what is watched has the reader look, a moment later.
    if (c.file_told || c.directory_told) {
      // News read at 2 s is held for 20 ms, so that changes made close together are taken as one;
      // at 2.02 s nothing is left to wait for.
      EXPECT_EQ(watch.until_settled(start + 2s), std::optional<Clock::duration>(20ms));
      EXPECT_EQ(watch.until_settled(start + 2s + 20ms), std::optional<Clock::duration>(0ms));
    } else {
      EXPECT_EQ(watch.until_settled(start + 2s), std::nullopt);
    }
    const std::vector<bool> told = watch.take(start + 2s + 20ms);
    EXPECT_EQ(told[file], c.file_told);
    EXPECT_EQ(told[dir], c.directory_told);
    // Taking the news clears it: nothing is pending any more and a reader may sleep on.
    EXPECT_EQ(watch.until_settled(start + 3s), std::nullopt);
  }
}

TEST(DirectoryWatch, AReplacedDirectoryIsWatchedAgainAndNoChangeIsMissed) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> replace;  // node1 by another with a semaphore in it
  };
  const Case cases[] = {
      {"removed, and made anew",
       [](const TempDir& t) {
         fs::remove_all(t / "node1");
         t.mkdir("node1");
         t.write("node1/rabusy.1", "");
       }},
      {"moved away, and another moved in",
       [](const TempDir& t) {
         fs::rename(t / "node1", t / "node1.old");
         fs::rename(t / "new", t / "node1");
       }},
      {"another renamed over it",
       [](const TempDir& t) {
         // A directory can only be renamed over an empty one, so the old semaphore has to go
         // first.
         fs::remove(t / "node1/raready.1");
         fs::rename(t / "new", t / "node1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    t.mkdir("node1");
    t.write("node1/raready.1", "");
    t.mkdir("new");
    t.write("new/rabusy.1", "");
    DirectoryWatch watch;
    const WatchId busy = watch.watch_file(t / "node1/rabusy.1");
    watch.take(start);

    c.replace(t);
    ASSERT_TRUE(news_within(watch));
    // In the renamed cases rabusy.1 was already inside the directory that moved in, so no event
    // names it. The change of directory itself has to count as a change of each file watched
    // there.
    EXPECT_TRUE(watch.take(start + 2s)[busy]);
    // Watched again at once, the new directory's own changes are told.
    ASSERT_TRUE(watch.directories().at(0).watched());
    // Told once only; without this the next check could pass on news left over from the
    // replacement.
    EXPECT_FALSE(watch.take(start + 4s)[busy]);
    t.remove("node1/rabusy.1");
    ASSERT_TRUE(news_within(watch));
    EXPECT_TRUE(watch.take(start + 6s)[busy]);
    // And the old one, moved away, tells nothing.
    if (fs::exists(t / "node1.old")) {
      t.write("node1.old/rabusy.1", "");
      // No wait for news here, as none should come: the watch must have let go of the old
      // directory, which still exists under its other name.
      EXPECT_FALSE(watch.take(start + 8s)[busy]);
    }
  }
}

TEST(DirectoryWatch, ADirectoryNotThereIsPolledUntilItIs) {
  TempDir t;
  DirectoryWatch watch;
  const WatchId busy = watch.watch_file(t / "node1/rabusy.1");
  // A missing directory is not an error for the caller: the file keeps its id and the reason is
  // kept with the directory.
  EXPECT_EQ(watch.directories().at(0).cause, PollCause::cannot_watch);
  EXPECT_NE(describe(watch.directories().at(0)).find("No such file"), std::string::npos);
  watch.take(start);
  EXPECT_TRUE(watch.take(start + 2s)[busy]);  // polled: read at every look
  t.mkdir("node1");
  t.write("node1/rabusy.1", "");
  // A polled file is told at every look, so this would hold without the new file. The two checks
  // after it show the step from polling to watching: the directory is watched again, and an
  // unchanged file is quiet.
  EXPECT_TRUE(watch.take(start + 4s)[busy]);
  EXPECT_TRUE(watch.directories().at(0).watched());
  EXPECT_FALSE(watch.take(start + 6s)[busy]);
  // Gone again: told, and polled.
  fs::remove_all(t / "node1");
  ASSERT_TRUE(news_within(watch));
  EXPECT_TRUE(watch.take(start + 8s)[busy]);
  EXPECT_FALSE(watch.directories().at(0).watched());
  // Still told at the next look, with nothing changed in between: polling has taken over again.
  EXPECT_TRUE(watch.take(start + 10s)[busy]);
}

TEST(DirectoryWatch, PolledWhereInotifyCannotBeTrusted) {
  constexpr long nfs = 0x6969;
  struct Case {
    const char* name;
    DirectoryWatch::Options options;
    PollCause cause;  // of node2's directory; node1's is watched unless asked
    const char* said;
  };
  DirectoryWatch::Options remote;
  // Stands in for asking the system, so that a local temporary directory passes for a network one.
  // Only paths with node2 in them do; the others get ext4's number and are watched as usual.
  remote.file_system_type = [](const std::string& dir) -> std::optional<long> {
    return dir.find("node2") != std::string::npos ? nfs : 0xEF53;
  };
  DirectoryWatch::Options one_watch;
  // Enough for the first directory registered and no more, so node1 has to be registered before
  // node2 for the cause to fall on node2.
  one_watch.most_watches = 1;
  DirectoryWatch::Options asked;
  asked.poll_only = true;
  const Case cases[] = {
      {"on a network file system", remote, PollCause::remote, "on nfs, a network"},
      {"no watch left", one_watch, PollCause::no_watch_left, "max_user_watches"},
      {"--poll", asked, PollCause::asked, "--poll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    t.mkdir("node1");
    t.mkdir("node2");
    DirectoryWatch watch(c.options);
    const WatchId one = watch.watch_file(t / "node1/rabusy.1");
    const WatchId two = watch.watch_file(t / "node2/rabusy.2");
    const std::vector<DirectoryStatus> dirs = watch.directories();
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0].watched(), !c.options.poll_only);
    EXPECT_EQ(dirs[1].cause, c.cause);
    EXPECT_NE(describe(dirs[1]).find(c.said), std::string::npos) << describe(dirs[1]);
    // With polling alone there is no descriptor to wait on, and fd() is negative.
    EXPECT_EQ(watch.fd() < 0, c.options.poll_only);
    watch.take(start);
    // The polled directory is read at every look, changed or not.
    EXPECT_EQ(watch.take(start + 2s), (std::vector<bool>{c.options.poll_only, true}));
    t.write("node2/rabusy.2", "");
    EXPECT_TRUE(watch.take(start + 4s)[two]);
    // The watched one is still told.
    t.write("node1/rabusy.1", "");
    // poll() ignores a negative descriptor and would only time out, so news is waited for just
    // where node1 is watched.
    if (!c.options.poll_only) {
      ASSERT_TRUE(news_within(watch));
    }
    EXPECT_TRUE(watch.take(start + 6s)[one]);
  }
}

TEST(DirectoryWatch, AnOverflowedQueueHasEverythingReadAgain) {
  int queue_limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_limit;
  // The limit stays 0 where it cannot be read. A very high one is skipped too, as it would take
  // over 100000 files to fill the queue.
  if (queue_limit <= 0 || queue_limit > 200000) GTEST_SKIP() << "queue limit " << queue_limit;
  TempDir t;
  t.mkdir("busy");
  t.mkdir("quiet");
  DirectoryWatch watch;
  const WatchId busy = watch.watch_directory(t / "busy");
  const WatchId quiet = watch.watch_file(t / "quiet/rabusy.1");
  watch.take(start);
  // Each file made gives two events (made, closed after writing), and none
  // is read meanwhile: the queue overflows.
  for (int i = 0; i <= queue_limit / 2; ++i) {
    // With a limit of 16384 the loop makes 8193 files and so 16386 events, just past it. Halving
    // rounds down, but the one extra file makes up for it: a limit of 5 gives 3 files and 6
    // events.
    const int fd =
        ::open((t / ("busy/f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // Nothing happened in quiet, yet it must be told: the events lost could have been about any
  // watched directory.
  EXPECT_EQ(watch.take(start + 2s), (std::vector<bool>{true, true}));
  EXPECT_EQ(watch.overflows(), 1);
  // The watch goes on telling.
  EXPECT_FALSE(watch.take(start + 4s)[quiet]);
  t.write("quiet/rabusy.1", "");
  ASSERT_TRUE(news_within(watch));
  EXPECT_TRUE(watch.take(start + 6s)[quiet]);
  // Read once after the overflow, busy is quiet again; none of the thousands of events is left to
  // tell it twice.
  EXPECT_FALSE(watch.take(start + 8s)[busy]);
}

TEST(DirectoryWatch, EverythingIsReadAgainEachMinuteAndANameLedElsewhereIsWatchedAnew) {
  TempDir t;
  t.mkdir("bbs/node1");
  DirectoryWatch watch;
  const WatchId busy = watch.watch_file(t / "bbs/node1/rabusy.1");
  watch.take(start);
  // Half a minute after the first look the full reading is not yet due.
  EXPECT_FALSE(watch.take(start + 30s)[busy]);
  // The parent renamed: the watch follows the old directory, which tells
  // nothing of the new one at the same name.
  fs::rename(t / "bbs", t / "bbs.old");
  t.mkdir("bbs/node1");
  t.write("bbs/node1/rabusy.1", "");
  EXPECT_FALSE(watch.take(start + 40s)[busy]);
  EXPECT_TRUE(watch.take(start + 60s)[busy]);  // a minute after the first look
  EXPECT_FALSE(watch.take(start + 62s)[busy]);
  t.remove("bbs/node1/rabusy.1");
  ASSERT_TRUE(news_within(watch));
  // The next full reading is due only at 120 s, so this can only come from a watch on the new
  // directory, set when everything was read at 60 s.
  EXPECT_TRUE(watch.take(start + 64s)[busy]);
}

// The type is compared as a 32-bit word. 0xFF534D42 arrives as 4283649346, or as -11317950 when
// the system gives it signed, and both must be cifs. Types with no name here are local ones, which
// can be watched.
TEST(FileSystemKind, NetworkAndUserSpaceFileSystemsAreNamed) {
  struct Case {
    long f_type;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {0x6969, "nfs"},
      {static_cast<long>(static_cast<int>(0xFF534D42)), "cifs"},  // as a signed word gives it
      {0xFF534D42, "cifs"},
      {0x65735546, "fuse"},
      {0x01021997, "9p"},
      {0x786F4256, "vboxsf"},
      {0xEF53, std::nullopt},      // ext4
      {0x01021994, std::nullopt},  // tmpfs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f_type);
    EXPECT_EQ(remote_file_system(c.f_type), c.name);
  }
}

}  // namespace
