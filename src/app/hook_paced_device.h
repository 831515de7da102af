#pragma once
// The monitor's device with the event command looked after while the monitor
// waits: while a command runs or waits, each pause, and the wait for the key
// that answers the quit question, is cut into short ones with the hook's
// upkeep between them, so that a command that ends is reaped and the next
// one started at once rather than a pass later, and one past its time limit
// is ended even while the question waits. While the hook is idle every call
// goes straight to the device, which makes the same system calls as without
// it.

#include "app/event_setup.h"
#include "console/device.h"
#include "outputs/event_outputs.h"

class HookPacedDevice : public Device {
 public:
  HookPacedDevice(Device& device, EventOutputs& outputs, EventProblems& problems)
      : device_(device), outputs_(outputs), problems_(problems) {}

  bool key_waiting() override { return device_.key_waiting(); }
  int read_key() override { return read_keystroke().ch; }
  Keystroke read_keystroke() override;
  void sleep_ms(int ms) override { sleep_until_readable(ms, -1); }
  bool sleep_until_readable(int ms, int fd) override;
  ClockReading clock() override { return device_.clock(); }
  TerminalSize terminal_size() const override { return device_.terminal_size(); }
  void set_keys_end_pauses(bool on) override { device_.set_keys_end_pauses(on); }
  void present(TextScreen& screen) override { device_.present(screen); }
  void write_message(std::string_view text) override { device_.write_message(text); }
  void finish() override { device_.finish(); }
  bool failed() const override { return device_.failed(); }

  // How long each cut pause is at most.
  static constexpr int slice_ms = 50;

 private:
  Device& device_;
  EventOutputs& outputs_;
  EventProblems& problems_;
};
