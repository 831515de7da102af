#pragma once
// The user's terminal as the console's device: raw keyboard without echo,
// the screen shown through the renderer, and the terminal put back as it was
// on every way out (normal exit, signals, a terminal that went away), with
// what was typed into the monitor and never read thrown away. Output never
// waits for the terminal: a terminal that falls behind gets the screen as it
// is once it catches up, and one that takes nothing for long is given up.

#include <termios.h>

#include <string>

#include "console/device.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "terminal/terminal_output.h"

class TerminalDevice : public Device {
 public:
  // encoding: how the screen's characters and colours reach the terminal.
  TerminalDevice(int in_fd, int out_fd, TerminalEncoding encoding = {});
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  bool key_waiting() override;
  int read_key() override;
  void sleep_ms(int ms) override;
  ClockReading clock() override;
  void present(TextScreen& screen) override;
  void write_message(std::string_view text) override;
  void finish() override;
  bool failed() const override { return output_.failed(); }

  // How long the rest of an escape sequence may take to arrive.
  static constexpr int escape_timeout_ms = 50;

 private:
  enum class Woken { input, interrupted, timeout, failed };

  void start_monitor();
  void query_size();
  // Repaints after a resize or a resume noticed while waiting.
  void handle_interruptions();
  // Renders the screen and sends it, unless the terminal is still taking an
  // earlier frame.
  void send_frame(TextScreen& screen);
  // Waits up to timeout_ms (-1: no limit) for input when for_input is set,
  // writing queued output meanwhile as the terminal takes it.
  Woken wait(bool for_input, int timeout_ms);
  // Waits as wait does and decodes what came; false when the wait ran out
  // with nothing read.
  bool fill_input(int timeout_ms);
  // Writes all that is queued, unless the terminal takes nothing for the
  // stall limit.
  void drain();

  int in_;
  int out_;
  bool in_tty_ = false;
  bool out_tty_ = false;
  bool modes_changed_ = false;
  bool monitor_ = false;  // the screen has been set up and drawn
  bool finished_ = false;
  bool input_ended_ = false;
  bool message_open_ = false;
  termios saved_{};
  termios raw_{};
  KeyDecoder keys_;
  Renderer renderer_;
  TerminalOutput output_;
  TextScreen* last_screen_ = nullptr;
  std::string frame_;  // bytes for the terminal ahead of the next frame
};
