#pragma once
// The monitor's device with its pauses (the spinner's) woken by news: while
// a descriptor to wake for is set, a pause ends early whenever it turns
// readable, the one who asked is called, and the pause goes on for the rest
// of its time, so that the spinner keeps its pace while a change is shown at
// once. Everything else goes straight to the device.

#include <chrono>
#include <functional>
#include <optional>

#include "console/device.h"

class WakingDevice : public Device {
 public:
  // Called when the descriptor is readable, or when the time it last asked
  // for is up: how long until it is to be called again without waiting for
  // the descriptor, or nothing (then it is called when the descriptor is
  // next readable).
  using OnNews = std::function<std::optional<std::chrono::milliseconds>()>;

  explicit WakingDevice(Device& device) : device_(device) {}

  // Pauses wake for fd from now on (-1: for nothing).
  void wake_on(int fd, OnNews on_news);

  bool key_waiting() override { return device_.key_waiting(); }
  int read_key() override { return device_.read_key(); }
  Keystroke read_keystroke() override { return device_.read_keystroke(); }
  void sleep_ms(int ms) override;
  bool sleep_until_readable(int ms, int fd) override {
    return device_.sleep_until_readable(ms, fd);
  }
  ClockReading clock() override { return device_.clock(); }
  TerminalSize terminal_size() const override { return device_.terminal_size(); }
  void set_keys_end_pauses(bool on) override {
    keys_end_pauses_ = on;
    device_.set_keys_end_pauses(on);
  }
  void present(TextScreen& screen) override { device_.present(screen); }
  void write_message(std::string_view text) override { device_.write_message(text); }
  void finish() override { device_.finish(); }
  bool failed() const override { return device_.failed(); }

 private:
  Device& device_;
  int fd_ = -1;
  OnNews on_news_;
  bool waking_ = false;  // on_news_ is running: its own pauses are plain ones
  bool keys_end_pauses_ = false;
  // How long until on_news_ is to be called, as it last asked, counted down
  // by the pauses; -1: when the descriptor is next readable.
  int call_in_ = -1;
};
