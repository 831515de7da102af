#pragma once
// What the console needs from the outside world. The program's device is the
// user's terminal; tests use a scripted one.

#include <cstdint>
#include <string_view>

#include "console/text_screen.h"

struct ClockReading {
  std::int64_t epoch_seconds = 0;  // for durations and countdowns
  int hour = 0;                    // local time of day
  int minute = 0;
  int second = 0;
};

class Device {
 public:
  virtual ~Device() = default;

  // A keystroke is waiting (it stays waiting). End of input and a terminal
  // that has gone away count as a waiting keystroke, so nothing waits forever.
  virtual bool key_waiting() = 0;
  // Waits for and removes one keystroke: its character, 0 for a special key,
  // or -1 once the input has ended.
  virtual int read_key() = 0;
  virtual void sleep_ms(int ms) = 0;
  // Sleeps as sleep_ms does, but ends early, with true, once fd is readable.
  // A device that cannot wait on a descriptor just sleeps.
  virtual bool sleep_until_readable(int ms, int fd) {
    (void)fd;
    sleep_ms(ms);
    return false;
  }
  virtual ClockReading clock() = 0;

  // Shows the screen (and any bell it asked for).
  virtual void present(TextScreen& screen) = 0;
  // A plain line of text before the monitor starts.
  virtual void write_message(std::string_view text) = 0;
  // Puts the terminal back as it was; the last screen presented stays visible.
  virtual void finish() = 0;
  // The screen can no longer be shown (a write failed, or the terminal took
  // nothing for too long): the program ends with status 1, and finish says
  // why on standard error.
  virtual bool failed() const { return false; }
};
