#pragma once
// Standard output for the modes that print and end rather than take over the
// terminal (--help, --version, --check, --json).

#include <string_view>

#include "console/device.h"

// Writes text to standard output and flushes it. When that fails (a full
// disk, a closed pipe, a terminal hung up), says so on standard error and
// returns false.
bool write_stdout(std::string_view text);

// The console's device while such a mode runs: messages go to fd as they
// are, no key is ever waited for and nothing is shown, so that a refusal
// (no sysop.cfg) prints its lines and ends at once.
class PlainDevice : public Device {
 public:
  explicit PlainDevice(int fd) : fd_(fd) {}
  bool key_waiting() override { return true; }
  int read_key() override { return -1; }
  void sleep_ms(int) override {}
  ClockReading clock() override { return {}; }
  void present(TextScreen&) override {}
  void write_message(std::string_view text) override;
  void finish() override {}

 private:
  int fd_;
};
