#pragma once
// A device for tests: queued keystrokes, a fake clock that sleeps advance, and
// a record of what was presented.

#include <deque>
#include <functional>
#include <string>

#include "console/device.h"
#include "console/text_screen.h"

class ScriptedDevice : public Device {
 public:
  // Keys to hand out, in order. After the last one the input has ended when
  // end_after_keys is set; otherwise no key is ever waiting again.
  std::deque<int> keys;
  bool end_after_keys = false;

  // The fake clock, in milliseconds since the epoch; sleeps advance it.
  std::int64_t now_ms = 0;
  void set_time(int year, int month, int day, int hour, int minute, int second = 0);

  // Called after every sleep, with the clock already moved on.
  std::function<void()> on_sleep;

  bool key_waiting() override;
  int read_key() override;
  void sleep_ms(int ms) override;
  ClockReading clock() override;
  void present(TextScreen& screen) override;
  void write_message(std::string_view text) override;
  void finish() override { ++finishes; }
  // Set to make the device fail as a terminal that went away does.
  bool failing = false;
  bool failed() const override { return failing; }

  // What happened.
  std::string messages;
  int presents = 0;
  int beeps = 0;
  int finishes = 0;
  int sleeps = 0;
  std::int64_t slept_ms = 0;
  TextScreen last_frame;
};

// Runs the program's entry with this device and returns its exit status.
int run_nodewatch(ScriptedDevice& device, std::initializer_list<const char*> args);
