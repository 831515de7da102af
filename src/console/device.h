#pragma once
// What the console needs from the outside world. The program's device is the
// user's terminal; tests use a scripted one.

#include <cstdint>
#include <string_view>

#include "console/text_screen.h"

// The keys the node list moves by, told apart from the other special keys,
// which are all none.
enum class NamedKey : std::uint8_t { none, up, down, page_up, page_down, home, end };

// One keystroke: its character as read_key gives it (0 for a special key,
// -1 once the input has ended), and which special key it is.
struct Keystroke {
  int ch = -1;
  NamedKey named = NamedKey::none;
};

// The terminal's size in cells.
struct TerminalSize {
  int columns = screen_columns;
  int rows = screen_rows;
};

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
  // The same, with the special key it is.
  virtual Keystroke read_keystroke() { return {read_key(), NamedKey::none}; }
  // Whether a keystroke ends a pause (sleep_ms, sleep_until_readable) early:
  // for a screen that answers keys at once. Off at start.
  virtual void set_keys_end_pauses(bool on) { (void)on; }
  virtual void sleep_ms(int ms) = 0;
  // Sleeps as sleep_ms does, but ends early, with true, once fd is readable
  // (or, when set_keys_end_pauses is on, once a key is waiting).
  // A device that cannot wait on a descriptor just sleeps.
  virtual bool sleep_until_readable(int ms, int fd) {
    (void)fd;
    sleep_ms(ms);
    return false;
  }
  virtual ClockReading clock() = 0;
  // How large the terminal is, as last seen; 80x25 where there is none.
  virtual TerminalSize terminal_size() const { return {}; }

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
