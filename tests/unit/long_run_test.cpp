#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include "tests/unit/board.h"

namespace {

int open_descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

// More than two days of monitoring, with the board busy all the while: nodes
// come and go every few passes, callers with names of every length log on and
// off, semaphores switch between lower and upper case.
TEST(LongRun, AHundredThousandPassesLeaveNothingBehind) {
  constexpr int passes = 100000;
  TestBoard board;
  int pass = 0;
  int fds_early = 0;
  int fds_late = 0;
  std::size_t heap_early = 0;
  const char* const names[] = {"AL", "BARTHOLOMEW", "CHRISTOPHER-JONATHAN", "D", "%s%n%x"};
  board.device.on_sleep = [&] {
    if (board.device.sleeps % 4 != 1) return;  // once a pass, during its spinner
    ++pass;
    if (pass == 1000) {
      fds_early = open_descriptors();
      heap_early = heap_in_use();
    }
    if (pass == passes) {
      // Counted while the monitor runs: the board's watch holds one.
      fds_late = open_descriptors();
      board.device.end_after_keys = true;
    }
    // The screen stays consistent: the cursor on it, the window whole.
    const TextScreen& s = board.device.last_frame;
    ASSERT_TRUE(screen_position_valid(s.cursor_x(), s.cursor_y()));
    ASSERT_EQ(s.text_window(), TextWindow{});
    if (pass % 3 != 0) return;  // something changes every third pass
    const int node = pass / 3 % 4 + 1;
    const char states[] = {'b', 'r', 'b', '-', 'B'};
    const char state = states[(pass / 12) % 5];
    board.set(node, state);
    if (pass % 7 == 0) board.set(node, 'b', true);  // a DOS board's names now and then
    if (state == 'b' || state == 'B')
      board.door_file(node, door(names[pass % 5], names[(pass / 5) % 5], names[(pass / 3) % 5],
                                 std::to_string(pass % 400), std::to_string(pass % 90)));
    if (pass % 11 == 0) board.dir.remove("n" + std::to_string(node) + "/dorinfo1.def");
  };
  EXPECT_EQ(run_nodewatch(board.device, {"4"}), 0);
  EXPECT_EQ(pass, passes);
  EXPECT_EQ(fds_late, fds_early) << "no descriptor is left open";
  // The allocator's own figure; AddressSanitizer keeps its own books.
  const std::size_t heap_late = heap_in_use();
  EXPECT_LE(heap_late, heap_early + 4096) << "memory stays flat";

  const TextScreen& s = board.device.last_frame;
  for (const NodePlaces& p : node_places) {
    const std::string label = text_at(s, p.label, label_width);
    EXPECT_TRUE(label == " READY! " || label == " IN USE " || label == "OFF-HOOK") << label;
  }
}

}  // namespace
