// The metrics file kept up to date on a real file: written at the first
// pass, when a value it shows changes and once a minute, never for what it
// does not show (a caller's name, the minutes left); once more at stop with
// nodewatch_up 0. And its text: label values escaped as Prometheus reads
// them.

#include "outputs/metrics_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

constexpr std::int64_t t0 = 1798229643;

// Node 1 is in use with a session begun at t0 in each view, so two views can differ only in the
// caller's first name, the minutes left and the state of node 2.
MetricsView board_with(const char* first_name, int minutes, NodeState node2) {
  MetricsView view;
  view.board = "bbs";
  view.status.nodes = {
      {1, NodeState::in_use,
       Session{1, CallerRecord{first_name, "CALLER", "PERTH", 100, minutes}, t0, true}},
      {2, node2, std::nullopt}};
  view.sessions = {{1, 1}};
  return view;
}

// Gives 0 when the path cannot be looked up, which is also what the test starts from, so the first
// file to appear counts as a change.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(MetricsWriter, WritesWhatChangedAndTheHeartbeat) {
  struct Update {
    const char* name;
    std::int64_t at;
    MetricsView view;
    bool written;
  };
  // One writer takes these in order, so each row is judged against the rows before it. The write
  // at t0 + 8 starts the minute: t0 + 67 is 59 seconds later and too soon, t0 + 68 is 60 and due.
  // The last row is 58 seconds before that write with nothing else changed, and must still be
  // written.
  const Update updates[] = {
      {"the first pass", t0, board_with("ANN", 45, NodeState::ready), true},
      {"a steady pass", t0 + 2, board_with("ANN", 45, NodeState::ready), false},
      {"the minutes left, which it does not show", t0 + 4, board_with("ANN", 44, NodeState::ready),
       false},
      {"a name, which it does not show", t0 + 6, board_with("BOB", 44, NodeState::ready), false},
      {"node 2 goes off-hook", t0 + 8, board_with("BOB", 44, NodeState::off_hook), true},
      {"steady up to the heartbeat", t0 + 67, board_with("BOB", 44, NodeState::off_hook), false},
      {"the heartbeat", t0 + 68, board_with("BOB", 44, NodeState::off_hook), true},
      {"the clock set back", t0 + 10, board_with("BOB", 44, NodeState::off_hook), true},
  };
  TempDir dir;
  const std::string path = dir / "nodewatch.prom";
  MetricsWriter writer(path);
  ino_t seen = 0;
  for (const Update& u : updates) {
    SCOPED_TRACE(u.name);
    EXPECT_EQ(writer.update(u.view, u.at), "");
    const ino_t now = inode_of(path);
    // A write is recognised by a new inode number, so the writer has to put a new file in place of
    // the old one; writing over the same file would keep the number and fail here.
    EXPECT_EQ(now != seen, u.written);
    seen = now;
    if (u.written) {
      EXPECT_NE(read_file(path).find("nodewatch_last_pass_timestamp_seconds{board=\"bbs\"} " +
                                     std::to_string(u.at) + "\n"),
                std::string::npos);
    }
  }
  // No nodes are handed over here, so the off-hook state looked for below can only come from the
  // last update.
  EXPECT_EQ(writer.stop(t0 + 12, {}, {}), "");
  EXPECT_NE(read_file(path).find("nodewatch_up{board=\"bbs\"} 0\n"), std::string::npos);
  EXPECT_NE(read_file(path).find("state=\"off-hook\"} 1\n"), std::string::npos)
      << "the nodes as last seen";
  EXPECT_EQ(writer.stop(t0 + 14, {}, {}), "") << "stopped once only";
}

TEST(MetricsText, LabelValuesAreEscaped) {
  struct Case {
    const char* board;
    const char* label;
  };
  // The expected labels are C++ literals of escaped text: the last one holds a backslash and an n,
  // since a real line feed would end the sample's line.
  const Case cases[] = {
      {"plain", "plain"},
      {"a \"quoted\" name", "a \\\"quoted\\\" name"},
      {"back\\slash", "back\\\\slash"},
      {"two\nlines", "two\\nlines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    MetricsView view;
    view.board = c.board;
    EXPECT_NE(
        metrics_text(view, t0).find(std::string("nodewatch_up{board=\"") + c.label + "\"} 1\n"),
        std::string::npos);
  }
}

}  // namespace
