#pragma once
// The colour sequences in what the program sends, and whether they have the
// form of a colour mode.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "console/vga_palette.h"
#include "terminal/terminal_encoding.h"

// The parameters of every SGR sequence in the output, one string each.
inline std::vector<std::string> sgr_parameters(std::string_view out) {
  std::vector<std::string> all;
  for (std::size_t i = out.find("\x1b["); i != std::string_view::npos;
       i = out.find("\x1b[", i + 1)) {
    std::size_t j = i + 2;
    while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
    if (j < out.size() && out[j] == 'm') all.emplace_back(out.substr(i + 2, j - i - 2));
  }
  return all;
}

// Whether each colour in a list of SGR parameters has the mode's form: 30-37,
// 90-97 and 40-47; 38;5;n and 48;5;n from the fixed palette (16-255); or
// 38;2;r;g;b and 48;2;r;g;b with a VGA colour.
inline bool colours_have_the_form(const std::string& params, ColourMode mode) {
  std::vector<int> p;
  for (std::size_t i = 0; i <= params.size();) {
    const std::size_t end = std::min(params.find(';', i), params.size());
    p.push_back(std::stoi(params.substr(i, end - i)));
    i = end + 1;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    if (n == 0 || n == 5 || n == 25) continue;
    const bool sixteen = (n >= 30 && n <= 37) || (n >= 90 && n <= 97) || (n >= 40 && n <= 47);
    if (mode == ColourMode::sixteen) {
      if (!sixteen) return false;
      continue;
    }
    if ((n != 38 && n != 48) || i + 2 >= p.size()) return false;
    if (mode == ColourMode::palette256) {
      if (p[i + 1] != 5 || p[i + 2] < 16 || p[i + 2] > 255) return false;
      i += 2;
      continue;
    }
    if (p[i + 1] != 2 || i + 4 >= p.size()) return false;
    // A 24-bit foreground opens its sequence: mlterm drops a sequence in
    // which one follows another parameter.
    if (n == 38 && i != 0) return false;
    const Rgb c{static_cast<std::uint8_t>(p[i + 2]), static_cast<std::uint8_t>(p[i + 3]),
                static_cast<std::uint8_t>(p[i + 4])};
    if (std::find(vga_palette.begin(), vga_palette.end(), c) == vga_palette.end()) return false;
    i += 4;
  }
  return true;
}

// Whether a list of SGR parameters touches the terminal's blink: 5 or 6 (on)
// or 25 (off) as parameters of their own, not inside a 38 or 48 colour.
inline bool touches_blink(const std::string& params) {
  std::vector<int> p;
  for (std::size_t i = 0; i <= params.size();) {
    const std::size_t end = std::min(params.find(';', i), params.size());
    p.push_back(end > i ? std::stoi(params.substr(i, end - i)) : 0);
    i = end + 1;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    if ((p[i] == 38 || p[i] == 48) && i + 1 < p.size()) {
      i += p[i + 1] == 5 ? 2 : p[i + 1] == 2 ? 4 : 1;
      continue;
    }
    if (p[i] == 5 || p[i] == 6 || p[i] == 25) return true;
  }
  return false;
}
