// The status file kept up to date on a real file: written at the first pass,
// when what it shows changes and once a minute, never in a steady pass
// between heartbeats; and once more at stop with running false.

#include "outputs/status_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

constexpr std::int64_t t0 = 1798229643;

StatusView with_caller(int minutes, int level = 100) {
  StatusView view;
  view.nodes = {{1, NodeState::in_use,
                 Session{1, CallerRecord{"ANN", "CALLER", "PERTH", level, minutes}, t0, true}},
                {2, NodeState::ready, std::nullopt}};
  return view;
}
StatusView ready_board() {
  StatusView view;
  view.nodes = {{1, NodeState::ready, std::nullopt}, {2, NodeState::ready, std::nullopt}};
  return view;
}

// The file's inode: each write renames a new file over it.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct Update {
  std::int64_t at;
  StatusView view;
  bool written;
};

struct WriterCase {
  const char* name;
  bool is_public;
  std::vector<Update> updates;
};

TEST(StatusWriter, WritesOnlyWhatChangedAndAHeartbeat) {
  const std::vector<WriterCase> cases = {
      {"the first pass, then steady passes until the heartbeat",
       false,
       {{t0, ready_board(), true},
        {t0 + 2, ready_board(), false},
        {t0 + 59, ready_board(), false},
        {t0 + 60, ready_board(), true},
        {t0 + 62, ready_board(), false}}},
      {"a change is written at once, and the heartbeat counts from it",
       false,
       {{t0, ready_board(), true},
        {t0 + 30, with_caller(45), true},
        {t0 + 62, with_caller(45), false},
        {t0 + 90, with_caller(45), true}}},
      {"the minutes left are something it shows",
       false,
       {{t0, with_caller(45), true}, {t0 + 2, with_caller(44), true}}},
      {"a public file does not show them, so they change nothing",
       true,
       {{t0, with_caller(45), true},
        {t0 + 2, with_caller(44, 20), false},
        {t0 + 4, ready_board(), true}}},
      {"a clock set back gives a heartbeat",
       false,
       {{t0, ready_board(), true}, {t0 - 3600, ready_board(), true}}},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "status.json";
    StatusWriter writer(path, c.is_public);
    int expected_writes = 0;
    for (const Update& u : c.updates) {
      SCOPED_TRACE(u.at - t0);
      const ino_t before = inode_of(path);
      EXPECT_EQ(writer.update(u.view, u.at), "");
      expected_writes += u.written;
      EXPECT_EQ(writer.writes(), expected_writes);
      EXPECT_EQ(inode_of(path) != before, u.written);
      const std::string text = read_file(path);
      EXPECT_NE(text.find(R"("running":true)"), std::string::npos);
      EXPECT_EQ(text.find("security_level") != std::string::npos,
                !c.is_public && text.find("ANN") != std::string::npos);
    }
  }
}

TEST(StatusWriter, StopWritesTheLastNodesAsNotRunning) {
  TempDir dir;
  const std::string path = dir / "status.json";
  StatusWriter writer(path, false);
  EXPECT_EQ(writer.stop(t0), "");
  EXPECT_EQ(writer.writes(), 0) << "nothing was seen, so there is nothing to tell";

  EXPECT_EQ(writer.update(with_caller(45), t0), "");
  EXPECT_EQ(writer.stop(t0 + 5), "");
  const std::string text = read_file(path);
  EXPECT_NE(text.find(R"("running":false)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("first_name":"ANN")"), std::string::npos) << text;
  EXPECT_EQ(writer.update(ready_board(), t0 + 6), "");
  EXPECT_EQ(writer.stop(t0 + 7), "");
  EXPECT_EQ(writer.writes(), 2) << "after the stop the file stays as the stop left it";
}

// A write that fails (the directory is not there) is tried again at the
// next pass once the directory is mended, though nothing it shows changed:
// not a heartbeat later. Written by the caller, and as the monitor writes
// it, on the background thread, where the failure comes back as a result.
TEST(StatusWriter, AFailedWriteSaysWhyAndIsTriedAgain) {
  for (const bool in_background : {false, true}) {
    SCOPED_TRACE(in_background ? "in the background" : "by the caller");
    TempDir dir;
    const std::string path = dir / "site/status.json";
    StatusWriter writer(path, false);
    BackgroundJobs jobs;
    if (in_background) writer.write_in_background(&jobs, 1);
    // The pass's own problems and its jobs' results, as the monitor takes
    // them.
    const auto pass = [&](std::int64_t at) {
      std::string why = writer.update(ready_board(), at);
      jobs.wait_until_done();
      for (const BackgroundJobs::Result& r : jobs.take_results()) why += writer.take_result(r);
      return why;
    };
    EXPECT_NE(pass(t0), "");
    EXPECT_EQ(writer.counts().failed, 1u);
    dir.mkdir("site");
    EXPECT_EQ(pass(t0 + 2), "");
    EXPECT_EQ(writer.writes(), 1);
    EXPECT_NE(read_file(path).find(R"("running":true)"), std::string::npos);
    EXPECT_EQ(pass(t0 + 4), "");
    EXPECT_EQ(writer.writes(), 1) << "then steady again";
  }
}

}  // namespace
