/*
 * Cuts the monitor's waits into slices of at most slice_ms while the hook is busy, servicing the
 * outputs after each slice, and hands the wait to the wrapped device once the hook is idle.
 */
#include "app/hook_paced_device.h"

#include <algorithm>
#include <chrono>

#include "terminal/terminal_signals.h"

Keystroke HookPacedDevice::read_keystroke() {
  while (!outputs_.hook_idle() && !device_.key_waiting() && terminal_signals::stop_signal() == 0) {
    device_.sleep_ms(slice_ms);
    problems_.add(outputs_.service(EventOutputs::Clock::now()));
  }
  return device_.read_keystroke();
}

bool HookPacedDevice::sleep_until_readable(int ms, int fd) {
  using Clock = EventOutputs::Clock;
  if (outputs_.hook_idle()) return device_.sleep_until_readable(ms, fd);
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0 || terminal_signals::stop_signal() != 0 || device_.failed()) return false;
    // The hook may fall idle midway: of 200 ms with 50 spent, the remaining 150 go in one call.
    if (outputs_.hook_idle()) return device_.sleep_until_readable(static_cast<int>(left), fd);
    if (device_.sleep_until_readable(static_cast<int>(std::min<long>(left, slice_ms)), fd))
      return true;
    problems_.add(outputs_.service(Clock::now()));
  }
}
