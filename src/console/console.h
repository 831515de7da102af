#pragma once
// The text console the program draws on: the PC's console operations over one
// emulated text screen, and the program's standard output, which interprets
// the console driver's escape sequences on the same screen. Everything the
// user sees goes through here; the device shows it.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "console/device.h"
#include "console/text_screen.h"

// Set to 0 to send console output through the video services; the emulated
// screen behaves the same either way.
extern int directvideo;

void gotoxy(int x, int y);
void textcolor(int colour);
void textbackground(int colour);
void cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void clreol();
void window(int left, int top, int right, int bottom);
int bioskey(int command);  // 1: non-zero when a key waits; 0: wait for and take one
int getch();               // waits for a keystroke; -1 once the input has ended
void delay(unsigned milliseconds);

struct time_of_day {
  int hour;
  int minute;
  int second;
};
time_of_day gettime();
// Seconds since the epoch, for countdowns that must survive midnight.
std::int64_t clock_seconds();

// Standard output, drawn through the escape-sequence stream.
void stdout_putc(std::uint8_t byte);
void stdout_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A plain message line before the monitor starts.
void print_message(const char* text);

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

// Draws text at the cursor in the current attribute with every byte as its
// glyph, except that a line feed moves the cursor one row down. Records each
// cell drawn in cover, when given.
void cputtext(std::string_view text, TextCover* cover = nullptr);
// Blanks, in the current attribute, the cells of old that are in none of
// keep; the cursor stays.
void blank_uncovered(const TextCover& old, std::initializer_list<const TextCover*> keep);

// Shows the last screen, puts the terminal back and ends the program; with
// status 1 whatever was asked when the screen could not be shown.
[[noreturn]] void end_program(int status);

// Set-up and access for the program's entry and for tests.
void console_use(Device& device);
void console_detach();  // no device: waits and output do nothing
void console_reset();
TextScreen& console_screen();
std::uint8_t console_stdout_attribute();
// What end_program calls after the terminal is restored; tests replace it.
using ExitHandler = void (*)(int status);
void console_set_exit_handler(ExitHandler handler);
