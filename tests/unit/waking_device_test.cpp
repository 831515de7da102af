// The spinner's pauses woken by the watch's news, on a fake clock.

#include "app/waking_device.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/support/scripted_device.h"

namespace {

// The scripted device whose descriptor turns readable once, at news_at_ms
// on its fake clock. A wait it ends early takes no real time, and the
// waking device counts such a wait by the real clock: news is made to come
// at the start of a wait, where both clocks agree.
class NewsDevice : public ScriptedDevice {
 public:
  std::int64_t news_at_ms = -1;
  bool sleep_until_readable(int ms, int fd) override {
    if (fd >= 0 && news_at_ms >= now_ms && news_at_ms <= now_ms + ms) {
      sleep_ms(static_cast<int>(news_at_ms - now_ms));
      news_at_ms = -1;
      return true;
    }
    sleep_ms(ms);
    return false;
  }
};

// News that comes near the end of a pause asks for a settle time that runs
// past it: the look it asked for comes that long after, in the next pause,
// rather than at the next pass. Before, it was forgotten with the pause,
// and a change showed up to a pass late.
TEST(WakingDevice, ASettleTimeRunsOnIntoTheNextPause) {
  NewsDevice device;
  device.news_at_ms = 0;
  WakingDevice waking(device);
  std::vector<std::int64_t> called_at;
  waking.wake_on(7, [&]() -> std::optional<std::chrono::milliseconds> {
    called_at.push_back(device.now_ms);
    if (called_at.size() == 1) return std::chrono::milliseconds(20);
    return std::nullopt;
  });
  waking.sleep_ms(10);  // the last 10 ms of a pause
  EXPECT_EQ(device.now_ms, 10);
  waking.sleep_ms(500);
  EXPECT_EQ(device.now_ms, 510) << "the pauses keep their time";
  EXPECT_EQ(called_at, (std::vector<std::int64_t>{0, 20}));
}

}  // namespace
