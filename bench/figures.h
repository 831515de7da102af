#pragma once
// The figures a benchmark run prints: one row each, with the target it is
// held against where there is one. Figures are printed, never asserted.

#include <cstdint>
#include <string>
#include <vector>

struct Figure {
  std::string name;
  std::string value;
  std::string target;  // empty: no target
};

void add_figure(std::string name, std::string value, std::string target = {});
const std::vector<Figure>& figures();

// As markdown table rows, the header first when asked for.
std::string figure_rows(bool header);

// "1,234"
std::string with_commas(std::uint64_t n);
// A duration in nanoseconds with a unit that suits it: "850 ns", "12.3 µs".
std::string duration_text(double ns);
// A ratio: "1.25x".
std::string ratio_text(double r);
