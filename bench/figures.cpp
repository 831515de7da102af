/*
 * Gathers figures in one table shared by the whole program, prints them in the order they were
 * added, and formats the numbers that go into them.
 */
#include "bench/figures.h"

#include <cstdio>

namespace {

std::vector<Figure>& table() {
  static std::vector<Figure> rows;
  return rows;
}

}  // namespace

void add_figure(std::string name, std::string value, std::string target) {
  table().push_back({std::move(name), std::move(value), std::move(target)});
}

const std::vector<Figure>& figures() { return table(); }

std::string figure_rows(bool header) {
  std::string out;
  if (header) out += "| Figure | Measured | Target |\n|---|---:|---|\n";
  for (const Figure& f : table())
    out += "| " + f.name + " | " + f.value + " | " + (f.target.empty() ? "" : f.target) + " |\n";
  return out;
}

std::string with_commas(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one before 2
  // (six left) and before 5 (three left).
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string duration_text(double ns) {
  char buf[32];
  // The unit is chosen before rounding, so 999.7 prints as "1000 ns" and 1000 as "1.0 µs".
  if (ns < 1000)
    std::snprintf(buf, sizeof buf, "%.0f ns", ns);
  else if (ns < 1e6)
    std::snprintf(buf, sizeof buf, "%.1f µs", ns / 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.2f ms", ns / 1e6);
  return buf;
}

std::string ratio_text(double r) {
  char buf[32];
  std::snprintf(buf, sizeof buf, r >= 100 ? "%.0fx" : "%.2fx", r);
  return buf;
}
