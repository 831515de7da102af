#pragma once
// The user's terminal as the console's device: raw keyboard without echo,
// the screen shown through the renderer, and the terminal put back as it was
// on every way out (normal exit, signals, a terminal that went away), with
// what was typed into the monitor and never read thrown away. Output never
// waits for the terminal: a terminal that falls behind gets the screen as it
// is once it catches up, and one that takes nothing for long is given up.
// Stopped by Ctrl-Z, it leaves the terminal to the shell until it is the
// terminal's foreground job again (fg; in the background, after bg, it
// watches on without drawing or reading), then takes it back and repaints.
// A resize or a resume asks for one repaint at the next present, however
// many signals came.

#include <termios.h>

#include <cstdint>
#include <string>

#include "console/device.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "terminal/terminal_output.h"

class TerminalDevice : public Device {
 public:
  // encoding: how the screen's characters and colours reach the terminal;
  // stall_limit_ms: how long a terminal may take nothing before it is given
  // up on.
  TerminalDevice(int in_fd, int out_fd, TerminalEncoding encoding = {},
                 int stall_limit_ms = TerminalOutput::default_stall_limit_ms);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  bool key_waiting() override;
  int read_key() override { return read_keystroke().ch; }
  Keystroke read_keystroke() override;
  void set_keys_end_pauses(bool on) override { keys_end_pauses_ = on; }
  void sleep_ms(int ms) override;
  bool sleep_until_readable(int ms, int fd) override;
  ClockReading clock() override;
  TerminalSize terminal_size() const override { return size_; }
  void present(TextScreen& screen) override;
  void write_message(std::string_view text) override;
  void finish() override;
  bool failed() const override { return output_.failed(); }

  // How long the rest of an escape sequence may take to arrive.
  static constexpr int escape_timeout_ms = 50;
  // While waiting for a key, a resize or a resume is shown at once, but no
  // sooner than this after the last present: a storm of signals costs a few
  // repaints a second, not one each.
  static constexpr int repaint_gap_ms = 200;
  // In the background, how often to look whether we are in the foreground
  // again (fg continues us too, which is noticed at once).
  static constexpr int background_look_ms = 500;

 private:
  enum class Woken { input, interrupted, timeout, failed, wake_fd };

  // The last reading of the clock, for the same second asked again.
  ClockReading clock_{};
  bool clock_known_ = false;

  void start_monitor();
  void query_size();
  // True when the terminal is ours to draw on and read. After a stop it is
  // the shell's until we are its foreground job again; then it is taken back
  // (raw keyboard, non-blocking output) and repainted.
  bool hold_terminal();
  void take_terminal_back();
  bool in_foreground() const;
  // Renders the screen and sends it, unless the terminal is still taking an
  // earlier frame.
  void send_frame(TextScreen& screen, std::int64_t now_ms);
  // Queues bytes and writes what the terminal takes of the queue at once.
  void send(std::string_view bytes);
  // Writes more of the queue while the terminal is ours and no continue is
  // waiting to be looked at; false when nothing was written. A Ctrl-Z waits
  // for the write to end, so a stop comes between writes, never in one.
  bool write_queued();
  // Waits up to timeout_ms (-1: no limit) for input when for_input is set,
  // and for wake_fd to turn readable when it is not -1, writing queued
  // output meanwhile as the terminal takes it.
  Woken wait(bool for_input, int timeout_ms, int wake_fd = -1);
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
  bool repaint_ = false;  // the next frame sets the terminal up and repaints all
  std::int64_t last_present_ms_ = 0;
  termios saved_{};
  termios raw_{};
  KeyDecoder keys_;
  bool keys_end_pauses_ = false;
  TerminalSize size_{};
  Renderer renderer_;
  TerminalOutput output_;
  TextScreen* last_screen_ = nullptr;
  std::string frame_;  // bytes for the terminal ahead of the next frame
};
