#pragma once
// Standard output drawing into the screen: the input is what the program
// copies to standard output (a screen file, say). It goes byte by byte
// through a console's stream, which every input before it has used and
// reset() has put back, and through a stream made afresh; the two must end
// up alike, so a reset forgets everything an earlier input left.
//
// After every byte the cursor is on the screen; at the end the console's own
// window and colours are as they were (the stream keeps colours of its own)
// and the screen reaches the terminal without a control code, in each
// character set (each with another colour mode).

#include <cstdint>
#include <string>

#include "console/ansi_stream.h"
#include "console/console.h"
#include "tests/support/harness/checks.h"

namespace fuzz {

class AnsiStreamHarness {
 public:
  std::string run(const std::uint8_t* data, std::size_t size) {
    console_.reset();
    TextScreen fresh_screen;
    AnsiStream fresh(fresh_screen);
    TextScreen& screen = console_.screen();
    const TextWindow window = screen.text_window();
    const std::uint8_t attr = screen.attribute();
    for (std::size_t i = 0; i < size; ++i) {
      console_.stdout_putc(data[i]);
      fresh.write(data[i]);
      if (!screen_position_valid(screen.cursor_x(), screen.cursor_y()))
        return at(cursor_problem(screen), i);
    }
    if (screen.cells() != fresh_screen.cells()) return "the cells differ from a fresh stream's";
    if (screen.cursor_x() != fresh_screen.cursor_x() ||
        screen.cursor_y() != fresh_screen.cursor_y())
      return "the cursor differs from a fresh stream's";
    if (console_.stdout_attribute() != fresh.attribute())
      return "the colours differ from a fresh stream's";
    if (screen.take_beeps() != fresh_screen.take_beeps())
      return "the bells differ from a fresh stream's";
    if (!(screen.text_window() == window)) return "the stream changed the text window";
    if (screen.attribute() != attr) return "the stream changed the console's colours";
    return renderers_.problem(screen);
  }

 private:
  Console console_;
  EveryCharset renderers_;
};

}  // namespace fuzz
