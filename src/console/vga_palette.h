#pragma once
// The VGA's 16 text colours in DOS order, and the entry of the terminal's
// fixed 256-colour palette (16-255) nearest to each.

#include <array>
#include <cstdint>

// A dark colour 0-7 in DOS order to its ECMA-48 (ANSI) number 0-7, and
// back: the two orders have blue and red the other way round, so one swap of
// bits 0 and 2 turns either into the other.
constexpr int dos_ansi_swap(int c) { return (c & 2) | ((c & 1) << 2) | ((c & 4) >> 2); }

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// clang-format off
inline constexpr std::array<Rgb, 16> vga_palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};
// clang-format on

// The colour of entry 16-255 of the 256-colour palette: a 6x6x6 cube of the
// levels 0, 95, 135, 175, 215, 255 (index 16 + 36r + 6g + b), then 24 greys
// of 8 + 10k. Entries 0-15 follow the terminal's theme and have no fixed
// colour.
constexpr Rgb palette256_colour(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  const int i = index - 16;
  const auto level = [](int n) { return static_cast<std::uint8_t>(n == 0 ? 0 : 55 + 40 * n); };
  return {level(i / 36), level(i / 6 % 6), level(i % 6)};
}

// The entry of 16-255 nearest to c, by the distance in RGB.
constexpr int nearest_palette256(Rgb c) {
  int best = 16;
  int best_distance = -1;
  for (int i = 16; i < 256; ++i) {
    const Rgb p = palette256_colour(i);
    const int dr = p.r - c.r, dg = p.g - c.g, db = p.b - c.b;
    const int d = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}
