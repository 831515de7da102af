#include "app/waking_device.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "terminal/terminal_signals.h"

void WakingDevice::wake_on(int fd, OnNews on_news) {
  fd_ = fd;
  on_news_ = std::move(on_news);
  call_in_ = -1;
}

void WakingDevice::sleep_ms(int ms) {
  if (fd_ < 0 || !on_news_ || waking_) {
    device_.sleep_ms(ms);
    return;
  }
  using Clock = std::chrono::steady_clock;
  // Counted down by what each wait slept: the whole wait unless it was
  // woken, so that a device whose sleeps are not the clock's (a test's)
  // sleeps just as long. A call asked for past the end of this pause is
  // made in the next one.
  int left = ms;
  while (left > 0 && terminal_signals::stop_signal() == 0 && !device_.failed()) {
    const bool asked = call_in_ >= 0;
    const int wait = asked ? std::min(left, call_in_) : left;
    const Clock::time_point began = Clock::now();
    // While waiting for the time asked for, the descriptor may stay
    // readable: it is not looked at then, or the wait would spin.
    const bool woken = device_.sleep_until_readable(wait, asked ? -1 : fd_);
    const int slept =
        woken ? static_cast<int>(std::clamp<std::int64_t>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began)
                        .count(),
                    0, wait))
              : wait;
    left -= slept;
    if (asked) call_in_ = std::max(0, call_in_ - slept);
    if (!woken && !(asked && call_in_ == 0)) continue;
    // Woken by a key, when keys end pauses.
    if (woken && keys_end_pauses_ && device_.key_waiting()) return;
    waking_ = true;
    const std::optional<std::chrono::milliseconds> again = on_news_();
    waking_ = false;
    call_in_ = again ? static_cast<int>(again->count()) : -1;
  }
}
