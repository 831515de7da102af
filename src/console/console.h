#pragma once
// The text console the program draws on: the PC's console operations over one
// emulated text screen, and the program's standard output, which interprets
// the console driver's escape sequences on the same screen. Everything the
// user sees goes through a Console; its device shows it.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "console/ansi_stream.h"
#include "console/device.h"
#include "console/text_screen.h"

struct time_of_day {
  int hour;
  int minute;
  int second;
};

// Where a piece of text was drawn, so that it can be blanked later.
struct CellPos {
  std::int8_t x;
  std::int8_t y;
  bool operator==(const CellPos&) const = default;
};
// Room for the longest text the program draws as one field.
struct TextCover {
  static constexpr int capacity = 64;
  std::array<CellPos, capacity> cells{};
  int count = 0;
  void add(CellPos p) {
    if (count < capacity) cells[count++] = p;
  }
  bool contains(CellPos p) const;
  void clear() { count = 0; }
};

// A console over a device, or over none (then waits and output do nothing).
// Once the device has failed (a write failed, or the terminal took nothing
// for too long) nothing is shown or waited for any more: a key counts as
// waiting, reading one gives nothing, and terminal_lost() tells the caller,
// who ends with finish().
class Console {
 public:
  explicit Console(Device* device = nullptr) : device_(device) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The conio-style operations, in the screen's current window and colours.
  void gotoxy(int x, int y);
  void textcolor(int colour);
  void textbackground(int colour);
  void cprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void clreol();
  void window(int left, int top, int right, int bottom);

  // A keystroke is waiting; it stays waiting.
  bool key_waiting();
  // Waits for and takes one keystroke, after showing the screen: its
  // character, or 0 for a special key or once the input has ended.
  int read_key();
  // The same, but -1 once the input has ended.
  int getch();
  // The same as getch, with the special key it is.
  Keystroke read_keystroke();
  // Whether a key ends a delay early (for a screen that answers keys at once).
  void set_keys_end_pauses(bool on) {
    if (device_) device_->set_keys_end_pauses(on);
  }
  // The terminal's size, as the device last saw it.
  TerminalSize terminal_size() const { return device_ ? device_->terminal_size() : TerminalSize{}; }
  // Shows the screen, then waits.
  void delay(unsigned milliseconds);
  // Shows the screen now, as a wait would: for what is drawn in a wait.
  void show() { present_if_drawn(); }

  time_of_day gettime();
  // Seconds since the epoch, for countdowns that must survive midnight.
  std::int64_t clock_seconds();

  // Standard output, drawn through the escape-sequence stream.
  void stdout_putc(std::uint8_t byte);
  void stdout_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // A plain message line before the monitor starts.
  void print_message(std::string_view text);

  // Draws text at the cursor in the current attribute with every byte as its
  // glyph, except that a line feed moves the cursor one row down. Records
  // each cell drawn in cover, when given.
  void cputtext(std::string_view text, TextCover* cover = nullptr);
  // Puts back, from background, the cells of old that are in none of keep:
  // glyph and attribute as they were before anything was drawn over them.
  // The cursor stays.
  void restore_uncovered(const TextCover& old, std::initializer_list<const TextCover*> keep,
                         const ScreenCells& background);

  // The device can no longer show the screen.
  bool terminal_lost() const { return device_ && device_->failed(); }
  // Shows the last screen and puts the terminal back; returns the program's
  // exit status: status, or 1 when the screen could not be shown.
  int finish(int status);

  // A page in front of the screen, from row top down: while one is shown,
  // the device is shown those rows of page in place of the screen's, and
  // everything drawn goes on landing on the screen underneath, so that
  // taking the page away shows the screen just as it would be without it.
  // A bell asked for on the screen still rings.
  void show_page(const TextScreen& page, int top);
  void hide_page() { page_shown_ = false; }
  bool page_shown() const { return page_shown_; }

  // The screen blank and the stream as new, as if nothing had been drawn.
  void reset();

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }
  std::uint8_t stdout_attribute() const { return out_.attribute(); }

 private:
  TextScreen& draw_target();
  void present_if_drawn();
  // The device, while it still works.
  Device* working_device() const { return terminal_lost() ? nullptr : device_; }

  TextScreen screen_;
  AnsiStream out_{screen_};
  Device* device_;
  bool drawn_ = false;  // something has been drawn on the screen
  TextScreen page_;
  int page_top_ = 1;
  bool page_shown_ = false;
  TextScreen shown_;  // the screen with the page in front, as last shown
};
