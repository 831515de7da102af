#pragma once
// The user's terminal as the console's device: raw keyboard without echo,
// the screen shown through the renderer, and the terminal put back as it was
// on every way out (normal exit, signals, a terminal that went away).

#include <string>

#include "shell/console/device.h"
#include "shell/console/key_decoder.h"
#include "shell/console/renderer.h"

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

  // How long the rest of an escape sequence may take to arrive.
  static constexpr int escape_timeout_ms = 50;

 private:
  void start_monitor();
  void query_size();
  // Repaints after a resize or a resume noticed while waiting.
  void handle_interruptions();
  // Waits up to timeout_ms (-1: no limit) for input and decodes what came;
  // false when the wait ran out with nothing read.
  bool fill_input(int timeout_ms);
  bool write_all(std::string_view bytes);

  int in_;
  int out_;
  bool in_tty_ = false;
  bool out_tty_ = false;
  bool monitor_ = false;  // the screen has been set up and drawn
  bool finished_ = false;
  bool input_ended_ = false;
  bool gone_ = false;  // writing to the terminal failed
  bool message_open_ = false;
  KeyDecoder keys_;
  Renderer renderer_;
  TextScreen* last_screen_ = nullptr;
  std::string out_buf_;
};
