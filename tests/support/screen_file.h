#pragma once
// The screen a screen file's bytes give, drawn the way the monitor draws
// its background: read in text mode by the program's own TextFile and
// written through a fresh standard-output stream from the top-left corner.

#include <cstdint>
#include <functional>
#include <string_view>

#include "console/text_screen.h"

struct DrawnScreenFile {
  TextScreen screen;
  std::uint8_t stdout_attribute = 0;  // the colours the file leaves the stream in
};

// before_byte, when given, sees each byte that text mode keeps and the
// screen just before the byte is written.
DrawnScreenFile draw_screen_file(
    std::string_view bytes,
    const std::function<void(std::uint8_t byte, const TextScreen& screen)>& before_byte = {});
