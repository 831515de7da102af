/*
 * Draws the bytes TextFile yields through one AnsiStream bound to the result's own screen, then
 * records the attribute that stream ends with.
 */
#include "tests/support/screen_file.h"

#include "config/text_file.h"
#include "console/ansi_stream.h"

DrawnScreenFile draw_screen_file(
    std::string_view bytes,
    const std::function<void(std::uint8_t byte, const TextScreen& screen)>& before_byte) {
  DrawnScreenFile drawn;
  AnsiStream out(drawn.screen);
  TextFile text = TextFile::of_bytes(bytes);
  // A negative value from get() ends the text.
  for (int c = text.get(); c >= 0; c = text.get()) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (before_byte) before_byte(byte, drawn.screen);
    out.write(byte);
  }
  drawn.stdout_attribute = out.attribute();
  return drawn;
}
