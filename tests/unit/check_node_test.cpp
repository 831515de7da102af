/*
 * Runs check_node() over semaphore files in a temporary directory and looks at what a pass leaves
 * behind: the label on the screen, its colours, and the entries of user_flag and time_flag. Each
 * test makes a Board first, puts files in its sem directory through set() or directly through dir,
 * and then runs the pass. Both arrays outlive a Board, so a test that depends on their old values
 * fills them just before the pass.
 */
#include "nodes/check_node.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/unit/board.h"

namespace {

// Busy wins when both files are there. The latch starts at 1 and stays so only while the node is
// in use; ready and off-hook both put it to 0.
TEST(CheckNode, SemaphoresGiveTheLabelColoursAndState) {
  struct Case {
    const char* name;
    char files;  // 'r' ready, 'b' busy, 'B' both, '-' neither
    const char* label;
    int attr;
    int state;
    int latch_after;  // the time latch, set before the scan
  };
  const Case cases[] = {
      {"neither file", '-', "OFF-HOOK", 0xF0, NODE_OFF_HOOK, 0},
      {"ready only, and the countdown ends with the call", 'r', " READY! ", 0x70, NODE_READY, 0},
      {"busy only", 'b', " IN USE ", 0x70, NODE_IN_USE, 1},
      {"both files", 'B', " IN USE ", 0x70, NODE_IN_USE, 1},
  };
  for (const Case& c : cases) {
    for (int node = 1; node <= 4; ++node) {
      SCOPED_TRACE(std::string(c.name) + ", node " + std::to_string(node));
      // A new board for each node, so the files of the node before cannot affect this one.
      Board board;
      board.set(node, c.files);
      time_flag.fill(1);
      check_node();
      // Nodes count from 1, the arrays from 0.
      const int i = node - 1;
      const ScreenPos at = places_of(node).label;
      EXPECT_EQ(board.label(node), c.label);
      // Each cell of the label is checked, so a colour set for only part of it fails.
      for (int k = 0; k < label_width; ++k) EXPECT_EQ(board.attr(at.x + k, at.y), c.attr);
      EXPECT_EQ(user_flag[i], c.state);
      EXPECT_EQ(time_flag[i], c.latch_after);
    }
  }
}

TEST(CheckNode, OnlyTheWatchedNodesAreTestedOrDrawn) {
  struct Case {
    int max_nodes;
    int drawn;
  };
  // A negative count must draw nothing, just as 4 must reach the last node.
  const Case cases[] = {{2, 2}, {1, 1}, {-2, 0}, {4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("MAX_NODES " + std::to_string(c.max_nodes));
    Board board(c.max_nodes);
    // Values planted to show whether a pass wrote here: with MAX_NODES 2, entries 0 and 1 change
    // to off-hook and 0, while 2 and 3 must keep their 7 and 1.
    user_flag.fill(7);
    time_flag.fill(1);
    check_node();
    for (int i = 0; i < 4; ++i) {
      const bool watched = i < c.drawn;
      EXPECT_EQ(board.label(i + 1), watched ? "OFF-HOOK" : "        ");
      EXPECT_EQ(user_flag[i], watched ? NODE_OFF_HOOK : 7);
      EXPECT_EQ(time_flag[i], watched ? 0 : 1);
    }
  }
}

// One board through five passes, so each label must replace the one before. The last step goes
// from both files to ready alone, and " READY! " can only come back if the busy file is gone.
TEST(CheckNode, LabelsFollowTheFilesFromPassToPass) {
  Board board(1);
  const char sequence[] = {'r', 'b', '-', 'B', 'r'};
  const char* labels[] = {" READY! ", " IN USE ", "OFF-HOOK", " IN USE ", " READY! "};
  for (int k = 0; k < 5; ++k) {
    board.set(1, sequence[k]);
    check_node();
    EXPECT_EQ(board.label(1), labels[k]) << "pass " << k;
  }
}

TEST(CheckNode, WhatCountsAsPresent) {
  struct Case {
    const char* name;
    void (*make)(const TempDir& dir);
    int state;
  };
  // A semaphore counts when it is a regular file, reached directly or through a symlink, with its
  // name in any case. The number must match to its end: rabusy.20 says nothing about node 2.
  const Case cases[] = {
      {"upper-case busy semaphore", [](const TempDir& d) { d.write("sem/RABUSY.2", ""); },
       NODE_IN_USE},
      {"mixed-case ready semaphore", [](const TempDir& d) { d.write("sem/RaReady.2", ""); },
       NODE_READY},
      {"a FIFO named like the ready semaphore",
       [](const TempDir& d) { mkfifo((d / "sem/raready.2").c_str(), 0644); }, NODE_OFF_HOOK},
      {"a directory named like the busy semaphore",
       [](const TempDir& d) { d.mkdir("sem/rabusy.2"); }, NODE_OFF_HOOK},
      {"a dangling symlink",
       [](const TempDir& d) { symlink((d / "nowhere").c_str(), (d / "sem/rabusy.2").c_str()); },
       NODE_OFF_HOOK},
      {"a symlink to a real file",
       [](const TempDir& d) {
         d.write("real", "");
         symlink((d / "real").c_str(), (d / "sem/rabusy.2").c_str());
       },
       NODE_IN_USE},
      {"an upper-case name that is a directory", [](const TempDir& d) { d.mkdir("sem/RABUSY.2"); },
       NODE_OFF_HOOK},
      {"a similar but different name", [](const TempDir& d) { d.write("sem/rabusy.20", ""); },
       NODE_OFF_HOOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(2);
    // Comes after the board, whose directory it fills, and before the pass that is to see it.
    c.make(board.dir);
    check_node();
    EXPECT_EQ(user_flag[1], c.state);
  }
}

// A name remembered from the first pass would keep the node in use after RABUSY.1 is gone and
// would miss RAREADY.1.
TEST(CheckNode, CaseVariantsAreSeenAsTheyComeAndGo) {
  Board board(1);
  board.dir.write("sem/RABUSY.1", "");
  check_node();
  EXPECT_EQ(user_flag[0], NODE_IN_USE);
  board.dir.remove("sem/RABUSY.1");
  board.dir.write("sem/RAREADY.1", "");
  check_node();
  EXPECT_EQ(user_flag[0], NODE_READY) << "the next pass reads the directory afresh";
}

}  // namespace
