// The status file, replaced whole on real files: a reader in a tight loop
// never sees part of a document, or no file, while it is replaced; a failure
// says why and leaves neither a changed file nor a temporary one.

#include "outputs/status_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StatusFile, ReplacesTheFileWholeAndLeavesNothingBeside) {
  TempDir dir;
  const std::string path = dir / "status.json";
  EXPECT_EQ(replace_file_atomically(path, R"({"running":true})"), "");
  EXPECT_EQ(replace_file_atomically(path, R"({"running":false})"), "");
  EXPECT_EQ(read_file(path), R"({"running":false})");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"status.json"});
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "a web server running as another user must read it";
}

TEST(StatusFile, AFailureSaysWhyAndChangesNothing) {
  struct Case {
    const char* name;
    std::string path;  // under the test's directory
  };
  const std::vector<Case> cases = {
      {"a directory that is not there", "no-such-dir/status.json"},
      {"a path that names a directory", "site/"},
      {"a directory in the way of the file", "site"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.mkdir("site");
    dir.write("site/status.json", "old");
    const std::string why = replace_file_atomically(dir / c.path, "new");
    EXPECT_NE(why, "");
    EXPECT_EQ(read_file(dir / "site/status.json"), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"site"});
    EXPECT_EQ(names_in(dir / "site"), std::vector<std::string>{"status.json"});
  }
}

TEST(StatusFile, AReaderNeverSeesHalfADocument) {
  TempDir dir;
  const std::string path = dir / "status.json";
  // Documents of very different sizes, so that a reader catching a file
  // half-written, or reading the old one's length of the new one, would see
  // something that is neither.
  const std::string small = R"({"nodes":[]})";
  const std::string large = "{\"nodes\":[\"" + std::string(256 * 1024, 'n') + "\"]}";
  ASSERT_EQ(replace_file_atomically(path, small), "");

  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<bool> wrong{false};
  std::string seen_wrong;  // the reader's own until it is joined
  std::thread reader([&] {
    char buf[64 * 1024];
    std::string text;
    while (!done.load()) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        seen_wrong = "no file";
        wrong = true;
        return;
      }
      text.clear();
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
      ::close(fd);
      if (text != small && text != large) {
        seen_wrong = "a document of " + std::to_string(text.size()) + " bytes";
        wrong = true;
        return;
      }
      ++reads;
    }
  });
  for (int i = 0; i < 300 && !wrong.load(); ++i)
    ASSERT_EQ(replace_file_atomically(path, i % 2 ? small : large), "");
  done = true;
  reader.join();
  EXPECT_EQ(seen_wrong, "");
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"status.json"});
}

}  // namespace

namespace {

// A web server's listing leaves out names that start with a dot: every file
// made in the directory while the status file is rewritten has one.
TEST(StatusFile, EveryFileMadeBesideItStartsWithADot) {
  TempDir dir;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(replace_file_atomically(dir / "status.json", std::to_string(i)), "");
  alignas(inotify_event) char buffer[8192];
  std::vector<std::string> made, moved_in;
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      (e->mask & IN_CREATE ? made : moved_in).emplace_back(e->name);
      p += sizeof(inotify_event) + e->len;
    }
  close(watch);
  EXPECT_EQ(made.size(), 3u);
  for (const std::string& name : made) EXPECT_EQ(name.rfind(".status.json.", 0), 0u) << name;
  EXPECT_EQ(moved_in, (std::vector<std::string>(3, "status.json")));
}

}  // namespace

namespace {

// The mode is the one asked for (--status-mode), 0644 when none is, whatever
// the umask.
TEST(StatusFile, HasTheModeAskedForWhateverTheUmask) {
  struct Case {
    const char* name;
    std::optional<unsigned> mode;
    mode_t umask_then;
    unsigned want;
  };
  const Case cases[] = {
      {"the default under a strict umask", std::nullopt, 077, 0644},
      {"for the web server's group only", 0640u, 022, 0640},
      {"for its owner alone", 0600u, 0, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "status.json";
    const mode_t before = ::umask(c.umask_then);
    const std::string why =
        c.mode ? replace_file_atomically(path, "{}", *c.mode) : replace_file_atomically(path, "{}");
    ::umask(before);
    ASSERT_EQ(why, "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.want);
  }
}

// A symbolic link planted at the status file's path (by another user of a
// shared directory) is replaced, never followed: what it points to stays
// as it was.
TEST(StatusFile, APlantedLinkIsReplacedNotFollowed) {
  TempDir dir;
  dir.write("victim", "echo hello\n");
  const std::string path = dir / "status.json";
  ASSERT_EQ(symlink((dir / "victim").c_str(), path.c_str()), 0);
  ASSERT_EQ(replace_file_atomically(path, "{}"), "");
  EXPECT_EQ(read_file(dir / "victim"), "echo hello\n");
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_file(path), "{}");
}

}  // namespace
