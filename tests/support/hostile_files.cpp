#include "tests/support/hostile_files.h"

#include <random>

namespace {

constexpr std::size_t screen_size = 8u << 20;

std::string repeated(std::string_view unit, std::size_t size) {
  std::string s;
  s.reserve(size);
  while (s.size() + unit.size() <= size) s += unit;
  return s;
}

std::string line_feeds() { return std::string(screen_size, '\n'); }
std::string erase_displays() { return repeated("\x1b[J", screen_size); }
// Each erase in another colour than the one before: every one changes all.
std::string erases_in_turn() { return repeated("\x1b[41m\x1b[J\x1b[42m\x1b[J", screen_size); }
// Each line feed scrolls a line of glyphs in another colour onto the screen.
std::string coloured_lines() {
  return repeated("\x1b[44m" + std::string(79, '#') + "\n\x1b[45m" + std::string(79, '#') + "\n",
                  screen_size);
}

// The same bytes every time. No byte 26, which would end the file at once.
std::string random_bytes() {
  std::mt19937 random(12);
  std::string s(screen_size, '\0');
  for (char& c : s) {
    unsigned b = random() & 0xFF;
    while (b == 26) b = random() & 0xFF;
    c = static_cast<char>(b);
  }
  return s;
}

std::string one_line() { return std::string(1u << 20, 'a') + "\n"; }
std::string one_line_unended() { return std::string(1u << 20, 'a'); }
std::string empty_lines() { return std::string(1u << 20, '\n'); }
std::string six_long_lines() { return repeated(std::string(1u << 20, 'a') + "\n", 6u << 20); }

}  // namespace

const std::vector<HostileFile>& hostile_screen_files() {
  static const std::vector<HostileFile> files = {
      {"8 MiB of line feeds", line_feeds},
      {"8 MiB of ESC [ J", erase_displays},
      {"8 MiB of random bytes", random_bytes},
      {"8 MiB of ESC [ J in two colours by turns", erases_in_turn},
      {"8 MiB of lines of glyphs in two colours by turns", coloured_lines},
  };
  return files;
}

const std::vector<HostileFile>& hostile_config_files() {
  static const std::vector<HostileFile> files = {
      {"a sysop.cfg of one 1 MiB line", one_line},
      {"a sysop.cfg of one 1 MiB line without a line feed", one_line_unended},
      {"a sysop.cfg of a million empty lines", empty_lines},
      {"a sysop.cfg of six 1 MiB lines", six_long_lines},
  };
  return files;
}
