#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/ansi_stream.h"

int directvideo = 1;

namespace {

void default_exit(int status) { std::exit(status); }

// The one console: the screen, standard output's stream over it, and the
// device that shows it.
struct Console {
  TextScreen screen;
  AnsiStream out{screen};
  Device* device = nullptr;
  bool drawn = false;  // the monitor has drawn on the screen
  ExitHandler exit_handler = default_exit;
};

Console& the_console() {
  static Console console;
  return console;
}

TextScreen& draw_target() {
  Console& c = the_console();
  c.drawn = true;
  return c.screen;
}

void present_if_drawn() {
  Console& c = the_console();
  if (c.drawn && c.device) c.device->present(c.screen);
}

// A screen that can no longer be shown ends the program, with status 1.
void end_if_failed() {
  Console& c = the_console();
  if (c.device && c.device->failed()) end_program(1);
}

std::string format_text(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed <= 0) return {};
  std::string text(static_cast<std::size_t>(needed) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(needed));
  return text;
}

}  // namespace

void gotoxy(int x, int y) { draw_target().gotoxy(x, y); }
void textcolor(int colour) { draw_target().textcolor(colour); }
void textbackground(int colour) { draw_target().textbackground(colour); }
void clreol() { draw_target().clreol(); }
void window(int left, int top, int right, int bottom) {
  draw_target().window(left, top, right, bottom);
}

void cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  TextScreen& screen = draw_target();
  for (char ch : text) screen.console_put(static_cast<std::uint8_t>(ch));
}

int bioskey(int command) {
  Console& c = the_console();
  if (!c.device) return 0;
  if (command == 1) {
    const bool waiting = c.device->key_waiting();
    end_if_failed();
    return waiting ? 1 : 0;
  }
  present_if_drawn();
  const int key = c.device->read_key();
  end_if_failed();
  return key < 0 ? 0 : key & 0xFF;
}

int getch() {
  Console& c = the_console();
  if (!c.device) return -1;
  present_if_drawn();
  const int key = c.device->read_key();
  end_if_failed();
  return key;
}

void delay(unsigned milliseconds) {
  Console& c = the_console();
  if (!c.device) return;
  present_if_drawn();
  c.device->sleep_ms(static_cast<int>(milliseconds));
  end_if_failed();
}

time_of_day gettime() {
  Console& c = the_console();
  if (!c.device) return {};
  const ClockReading now = c.device->clock();
  return {now.hour, now.minute, now.second};
}

std::int64_t clock_seconds() {
  Console& c = the_console();
  return c.device ? c.device->clock().epoch_seconds : 0;
}

void stdout_putc(std::uint8_t byte) {
  draw_target();
  the_console().out.write(byte);
}

void stdout_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  draw_target();
  the_console().out.write(text);
}

void print_message(const char* text) {
  Console& c = the_console();
  if (!c.device) return;
  c.device->write_message(text);
  end_if_failed();
}

void cputtext(std::string_view text, TextCover* cover) {
  TextScreen& screen = draw_target();
  for (char ch : text) {
    if (ch == '\n') {
      screen.console_line_feed();
      continue;
    }
    if (cover)
      cover->add(CellPos{static_cast<std::int8_t>(screen.cursor_x()),
                         static_cast<std::int8_t>(screen.cursor_y())});
    screen.console_glyph(static_cast<std::uint8_t>(ch));
  }
}

bool TextCover::contains(CellPos p) const {
  for (int i = 0; i < count; ++i)
    if (cells[i] == p) return true;
  return false;
}

void blank_uncovered(const TextCover& old, std::initializer_list<const TextCover*> keep) {
  TextScreen& screen = draw_target();
  for (int i = 0; i < old.count; ++i) {
    const CellPos p = old.cells[i];
    bool kept = false;
    for (const TextCover* k : keep) kept = kept || k->contains(p);
    if (!kept) screen.set_cell(p.x, p.y, Cell{' ', screen.attribute()});
  }
}

void end_program(int status) {
  Console& c = the_console();
  present_if_drawn();
  if (c.device) {
    c.device->finish();
    if (c.device->failed()) status = 1;
  }
  c.exit_handler(status);
  std::exit(status);
}

void console_use(Device& device) { the_console().device = &device; }
void console_detach() { the_console().device = nullptr; }

void console_reset() {
  Console& c = the_console();
  c.screen.reset();
  c.out.reset();
  c.drawn = false;
  directvideo = 1;
}

TextScreen& console_screen() { return the_console().screen; }
std::uint8_t console_stdout_attribute() { return the_console().out.attribute(); }
void console_set_exit_handler(ExitHandler handler) {
  the_console().exit_handler = handler ? handler : default_exit;
}
