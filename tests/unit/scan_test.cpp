#include "nodes/scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/unit/board.h"

namespace {

TEST(Scan, SemaphoresGiveTheLabelColoursAndState) {
  struct Case {
    const char* name;
    char files;  // 'r' ready, 'b' busy, 'B' both, '-' neither
    const StatusLabel& label;
    NodeState state;
    bool countdown_kept;  // a caller's countdown, running before the scan
  };
  const Case cases[] = {
      {"neither file", '-', off_hook_label, NodeState::off_hook, false},
      {"ready only, and the countdown ends with the call", 'r', ready_label, NodeState::ready,
       false},
      {"busy only", 'b', in_use_label, NodeState::in_use, true},
      {"both files", 'B', in_use_label, NodeState::in_use, true},
  };
  for (const Case& c : cases) {
    for (int node = 1; node <= panel_nodes; ++node) {
      SCOPED_TRACE(std::string(c.name) + ", node " + std::to_string(node));
      TestBoard board;
      // A caller with 45 minutes, seen ten minutes ago.
      board.door_file(node, door("ANN", "LEE", "HOME", "10", "45"));
      board.set(node, 'b');
      board.pass();
      board.device.now_ms += 10 * 60 * 1000;
      board.set(node, c.files);
      board.scan();
      const ScreenPos at = places_of(node).label;
      EXPECT_EQ(board.label(node), c.label.text);
      for (int k = 0; k < label_width; ++k) EXPECT_EQ(board.attr(at.x + k, at.y), attr_of(c.label));
      EXPECT_EQ(board.state(node), c.state);
      // The same caller in use again: the countdown runs on, or starts afresh.
      board.set(node, 'b');
      board.pass();
      EXPECT_EQ(board.field(node, minutes_left, 4), c.countdown_kept ? " 35 " : " 45 ");
    }
  }
}

TEST(Scan, OnlyTheWatchedNodesAreTestedOrDrawn) {
  struct Case {
    int nodes;
    int drawn;
  };
  const Case cases[] = {{2, 2}, {1, 1}, {-2, 0}, {4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("nodes " + std::to_string(c.nodes));
    TestBoard board(c.nodes);
    board.scan();
    const std::vector<NodeSeen> seen = seen_by_pass(board.model);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.drawn));
    for (int node = 1; node <= panel_nodes; ++node) {
      const bool watched = node <= c.drawn;
      EXPECT_EQ(board.label(node), watched ? "OFF-HOOK" : "        ");
      if (watched) {
        EXPECT_EQ(seen[static_cast<std::size_t>(node - 1)],
                  (NodeSeen{node, NodeState::off_hook, {}}));
      }
    }
  }
}

// What a pass saw, as the report modes and the session tracker take it:
// each watched node's state, and its caller only when it is in use and its
// door file was read in that pass.
TEST(Scan, SeenByPass) {
  TestBoard board(3);
  board.set(1, 'b');
  board.door_file(1, door("ANN", "LEE", "PARIS", "20", "30"));
  board.set(2, 'r');
  board.door_file(2, door("BOB", "KAY", "ROME", "10", "5"));
  board.set(3, 'b');  // in use, but no door file yet
  board.pass();
  const CallerRecord ann{"ANN", "LEE", "PARIS", 20, 30};
  EXPECT_EQ(seen_by_pass(board.model),
            (std::vector<NodeSeen>{{1, NodeState::in_use, ann},
                                   {2, NodeState::ready, std::nullopt},
                                   {3, NodeState::in_use, std::nullopt}}));

  board.set(1, '-');
  board.door_file(3, door("CY", "DEE", "OSLO", "-5", "70000"));
  board.pass();
  const CallerRecord cy{"CY", "DEE", "OSLO", -5, 70000 - 65536};
  EXPECT_EQ(seen_by_pass(board.model),
            (std::vector<NodeSeen>{{1, NodeState::off_hook, std::nullopt},
                                   {2, NodeState::ready, std::nullopt},
                                   {3, NodeState::in_use, cy}}));
}

TEST(Scan, LabelsFollowTheFilesFromPassToPass) {
  TestBoard board(1);
  const char sequence[] = {'r', 'b', '-', 'B', 'r'};
  const char* labels[] = {" READY! ", " IN USE ", "OFF-HOOK", " IN USE ", " READY! "};
  for (int k = 0; k < 5; ++k) {
    board.set(1, sequence[k]);
    board.scan();
    EXPECT_EQ(board.label(1), labels[k]) << "pass " << k;
  }
}

TEST(Scan, WhatCountsAsPresent) {
  struct Case {
    const char* name;
    void (*make)(const TempDir& dir);
    NodeState state;
  };
  const Case cases[] = {
      {"upper-case busy semaphore", [](const TempDir& d) { d.write("sem/RABUSY.2", ""); },
       NodeState::in_use},
      {"mixed-case ready semaphore", [](const TempDir& d) { d.write("sem/RaReady.2", ""); },
       NodeState::ready},
      {"a FIFO named like the ready semaphore",
       [](const TempDir& d) { mkfifo((d / "sem/raready.2").c_str(), 0644); }, NodeState::off_hook},
      {"a directory named like the busy semaphore",
       [](const TempDir& d) { d.mkdir("sem/rabusy.2"); }, NodeState::off_hook},
      {"a dangling symlink",
       [](const TempDir& d) { symlink((d / "nowhere").c_str(), (d / "sem/rabusy.2").c_str()); },
       NodeState::off_hook},
      {"a symlink to a real file",
       [](const TempDir& d) {
         d.write("real", "");
         symlink((d / "real").c_str(), (d / "sem/rabusy.2").c_str());
       },
       NodeState::in_use},
      {"an upper-case name that is a directory", [](const TempDir& d) { d.mkdir("sem/RABUSY.2"); },
       NodeState::off_hook},
      {"a similar but different name", [](const TempDir& d) { d.write("sem/rabusy.20", ""); },
       NodeState::off_hook},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard board(2);
    c.make(board.dir);
    board.scan();
    EXPECT_EQ(board.state(2), c.state);
  }
}

TEST(Scan, CaseVariantsAreSeenAsTheyComeAndGo) {
  TestBoard board(1);
  board.dir.write("sem/RABUSY.1", "");
  board.scan();
  EXPECT_EQ(board.state(1), NodeState::in_use);
  board.dir.remove("sem/RABUSY.1");
  board.dir.write("sem/RAREADY.1", "");
  board.scan();
  EXPECT_EQ(board.state(1), NodeState::ready) << "the next pass reads the directory afresh";
}

}  // namespace

// A door file read whole and left alone is known again by its stat; any
// change after that read is still seen at the next pass: one rewritten in
// place with the same size, one replaced by another of the same size, and
// one cut short.
TEST(Scan, ADoorFileKnownByItsStatIsReadAgainOnceItChanges) {
  TestBoard board;
  for (int node = 1; node <= 3; ++node) {
    board.door_file(node, door("ANN", "LEE", "HOME", "10", "45"));
    board.set(node, 'b');
  }
  // Its change time far enough back for the stat to be trusted.
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));
  board.pass();
  for (int node = 1; node <= 3; ++node) {
    ASSERT_TRUE(board.model.watch(node).door_stamp.has_value()) << "node " << node;
    EXPECT_EQ(board.seen(node).caller->first_name, "ANN");
  }
  board.pass();  // known again, unchanged
  EXPECT_EQ(board.seen(1).caller->first_name, "ANN");

  board.door_file(1, door("BEA", "LEE", "HOME", "10", "45"));
  board.door_file(2, door("CAL", "LEE", "HOME", "10", "45"), "new.def");
  ASSERT_EQ(std::rename("n2/new.def", "n2/dorinfo1.def"), 0);
  board.door_file(3, "KELVARET BBS\r\n");
  board.pass();
  EXPECT_EQ(board.seen(1).caller->first_name, "BEA");
  EXPECT_EQ(board.seen(2).caller->first_name, "CAL");
  EXPECT_EQ(board.model.watch(3).door_read.how, DoorFileRead::incomplete);
  EXPECT_FALSE(board.seen(3).caller.has_value());
}
