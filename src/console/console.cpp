/*
 * Joins one emulated screen to a device. Drawing calls only change the screen in memory and mark
 * it drawn; the waits (getch, read_keystroke, delay), show() and finish are what hand it to the
 * device. Direct drawing and the escape-sequence stream share the same screen and cursor. The
 * waits check for a failed device again after presenting, since presenting may be what brings the
 * failure about, and finish comes last to settle the exit status.
 */
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

std::string format_text(const char* format, va_list args) {
  va_list copy;
  // Measuring uses up an argument list, so it works on a copy and args is left for the real
  // formatting.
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

TextScreen& Console::draw_target() {
  drawn_ = true;
  return screen_;
}

void Console::present_if_drawn() {
  Device* d = working_device();
  if (!d || !drawn_) return;
  if (!page_shown_) {
    d->present(screen_);
    return;
  }
  // The device keeps the screen it was shown, to show it again after a
  // resume, so the composite lives here. Only its rows that are not what
  // they would be now are copied again: most presents change a cell or two
  // of the title bar.
  if (shown_.rows() != screen_.rows()) shown_.set_rows(screen_.rows());
  // Row numbers are shared by all screens and copy_row carries them over, so equal numbers mean
  // equal rows. With page_top_ 20, rows 1-19 come from the screen and those from 20 on from the
  // page.
  for (int y = 1; y <= screen_.rows(); ++y) {
    const TextScreen& from = y >= page_top_ ? page_ : screen_;
    if (shown_.row_version(y) != from.row_version(y)) shown_.copy_row(from, y);
  }
  for (int beeps = screen_.take_beeps(); beeps > 0; --beeps) shown_.beep();  // they ring from shown_
  d->present(shown_);
}

void Console::show_page(const TextScreen& page, int top) {
  page_ = page;
  page_top_ = top;
  page_shown_ = true;
  // Makes the next wait present the page even when nothing was ever drawn on the screen.
  drawn_ = true;
}

void Console::gotoxy(int x, int y) { draw_target().gotoxy(x, y); }
void Console::textcolor(int colour) { draw_target().textcolor(colour); }
void Console::textbackground(int colour) { draw_target().textbackground(colour); }
void Console::clreol() { draw_target().clreol(); }
void Console::window(int left, int top, int right, int bottom) {
  draw_target().window(left, top, right, bottom);
}

void Console::cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  TextScreen& screen = draw_target();
  for (char ch : text) screen.console_put(static_cast<std::uint8_t>(ch));
}

bool Console::key_waiting() {
  if (!device_) return false;
  if (terminal_lost()) return true;
  const bool waiting = device_->key_waiting();
  // Asking the device may be what finds the terminal gone; answering true then lets a polling loop
  // move on to a read, which returns at once.
  return waiting || terminal_lost();
}

int Console::read_key() {
  const int key = getch();
  return key < 0 ? 0 : key & 0xFF;
}

int Console::getch() {
  Device* d = working_device();
  if (!d) return -1;
  present_if_drawn();
  if (terminal_lost()) return -1;
  return d->read_key();
}

Keystroke Console::read_keystroke() {
  Device* d = working_device();
  if (!d) return {};
  present_if_drawn();
  if (terminal_lost()) return {};
  return d->read_keystroke();
}

void Console::delay(unsigned milliseconds) {
  Device* d = working_device();
  if (!d) return;
  present_if_drawn();
  if (terminal_lost()) return;
  d->sleep_ms(static_cast<int>(milliseconds));
}

time_of_day Console::gettime() {
  if (!device_) return {};
  const ClockReading now = device_->clock();
  return {now.hour, now.minute, now.second};
}

std::int64_t Console::clock_seconds() { return device_ ? device_->clock().epoch_seconds : 0; }

void Console::stdout_putc(std::uint8_t byte) {
  // Called for its mark alone: out_ already writes to screen_.
  draw_target();
  out_.write(byte);
}

void Console::stdout_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  draw_target();
  out_.write(text);
}

void Console::print_message(std::string_view text) {
  if (Device* d = working_device()) d->write_message(text);
}

void Console::cputtext(std::string_view text, TextCover* cover) {
  TextScreen& screen = draw_target();
  for (char ch : text) {
    if (ch == '\n') {
      screen.console_line_feed();
      continue;
    }
    // Recorded before drawing, because console_glyph moves the cursor on.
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

void Console::restore_uncovered(const TextCover& old, std::initializer_list<const TextCover*> keep,
                                const ScreenCells& background) {
  TextScreen& screen = draw_target();
  for (int i = 0; i < old.count; ++i) {
    const CellPos p = old.cells[i];
    bool kept = false;
    // If old covers 10:15 and keep covers 9:15 from the same column, only the fifth cell is put
    // back.
    for (const TextCover* k : keep) kept = kept || k->contains(p);
    if (!kept && screen_position_valid(p.x, p.y))
      screen.set_cell(p.x, p.y, background[cell_index(p.x, p.y)]);
  }
}

void Console::reset() {
  screen_.reset();
  page_shown_ = false;
  out_.reset();
  drawn_ = false;
}

int Console::finish(int status) {
  present_if_drawn();
  if (!device_) return status;
  // Runs even after a failure, so the device still gets to put the terminal back; failed() is read
  // afterwards so that a failure in the last present counts as well.
  device_->finish();
  return device_->failed() ? 1 : status;
}
