// What the renderer sends for a busy screen: a full repaint, a present with
// no change and presents that change one cell, and how long each takes.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/bench_board.h"
#include "bench/bench_parts.h"
#include "bench/figures.h"
#include "layout/screen_map.h"
#include "terminal/renderer.h"

namespace {

constexpr char spinner[] = {'|', '/', '-', '\\'};

// The spinner's cell turned to its next glyph.
void turn_spinner(TextScreen& screen, int step) {
  Cell c = screen.cell(spinner_at.x, spinner_at.y);
  c.ch = static_cast<std::uint8_t>(spinner[step & 3]);
  screen.set_cell(spinner_at.x, spinner_at.y, c);
}

// A cell made as different as a cell can be: a three-byte glyph, and a new
// foreground, background and blink.
Cell most_different(Cell c) {
  return Cell{static_cast<std::uint8_t>(c.ch == 0xDB ? 0xB2 : 0xDB),
              static_cast<std::uint8_t>(c.attr ^ 0xFF)};
}

std::size_t render_bytes(Renderer& r, const TextScreen& screen) {
  std::string out;
  r.render(screen, out);
  return out.size();
}

void bm_full_repaint(benchmark::State& state) {
  const TextScreen& screen = busy_screen();
  Renderer r;
  std::string out;
  for (auto _ : state) {
    r.invalidate();
    out.clear();
    r.render(screen, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

void bm_one_cell(benchmark::State& state) {
  TextScreen screen = busy_screen();
  Renderer r;
  std::string out;
  r.render(screen, out);
  int step = 0;
  for (auto _ : state) {
    turn_spinner(screen, ++step);
    out.clear();
    r.render(screen, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

void bm_no_change(benchmark::State& state) {
  const TextScreen& screen = busy_screen();
  Renderer r;
  std::string out;
  r.render(screen, out);
  for (auto _ : state) {
    out.clear();
    r.render(screen, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

// The busy screen with the first `off_hook` nodes' labels blinking, as an
// off-hook node shows (the rest of the screen left as it is).
TextScreen with_nodes_off_hook(int off_hook) {
  TextScreen screen = busy_screen();
  for (int node = 1; node <= off_hook; ++node) {
    const ScreenPos at = places_of(node).label;
    for (int i = 0; i < 8; ++i)
      screen.set_cell(at.x + i, at.y, Cell{static_cast<std::uint8_t>("OFF-HOOK"[i]), 0xF0});
  }
  return screen;
}

// Bytes of a steady pass (the spinner's four steps, half a second apart),
// the most of passes 3 to 30, as the in-process run counts them.
std::size_t steady_pass_bytes(TerminalEncoding encoding, int off_hook) {
  TextScreen screen = with_nodes_off_hook(off_hook);
  Renderer r(encoding);
  std::string out;
  std::int64_t now = 0;
  std::size_t most = 0;
  for (int pass = 1; pass <= 30; ++pass) {
    std::size_t bytes = 0;
    for (int step = 0; step < 4; ++step) {
      turn_spinner(screen, step);
      out.clear();
      r.render(screen, out, now);
      now += 500;
      bytes += out.size();
    }
    if (pass >= 3) most = std::max(most, bytes);
  }
  return most;
}

void count_soft_blink_figures() {
  const struct {
    const char* name;
    ColourMode mode;
  } modes[] = {{"16", ColourMode::sixteen},
               {"256", ColourMode::palette256},
               {"truecolor", ColourMode::truecolor}};
  for (const auto& m : modes) {
    const TerminalEncoding terminal{Charset::utf8, m.mode, BlinkMode::terminal};
    const TerminalEncoding soft{Charset::utf8, m.mode, BlinkMode::soft};
    add_figure(std::string("Steady pass, utf8 ") + m.name +
                   ": no node / 1 node / 4 nodes off-hook, the terminal's blink, bytes",
               std::to_string(steady_pass_bytes(terminal, 0)) + " / " +
                   std::to_string(steady_pass_bytes(terminal, 1)) + " / " +
                   std::to_string(steady_pass_bytes(terminal, 4)));
    add_figure(std::string("Steady pass, utf8 ") + m.name +
                   ": no node / 1 node / 4 nodes off-hook, soft blink, bytes",
               std::to_string(steady_pass_bytes(soft, 0)) + " / " +
                   std::to_string(steady_pass_bytes(soft, 1)) + " / " +
                   std::to_string(steady_pass_bytes(soft, 4)));
  }
}

}  // namespace

void count_renderer_figures() {
  TextScreen screen = busy_screen();
  Renderer r;
  add_figure("Full repaint of a busy screen (4 callers), bytes",
             with_commas(render_bytes(r, screen)));
  add_figure("Present with no change, bytes", with_commas(render_bytes(r, screen)), "0");

  turn_spinner(screen, 1);
  add_figure("Present that changes one cell (the spinner), bytes",
             with_commas(render_bytes(r, screen)), "<= 24");

  // Every cell of the screen changed on its own, from where the spinner's
  // present leaves the terminal's cursor, as in a pass.
  std::size_t worst = 0, total = 0;
  for (int y = 1; y <= screen_rows; ++y) {
    for (int x = 1; x <= screen_columns; ++x) {
      if (x == 4 && y == 1) continue;
      turn_spinner(screen, x + y);
      render_bytes(r, screen);
      const Cell old = screen.cell(x, y);
      screen.set_cell(x, y, most_different(old));
      const std::size_t n = render_bytes(r, screen);
      worst = std::max(worst, n);
      total += n;
      screen.set_cell(x, y, old);
      render_bytes(r, screen);
    }
  }
  add_figure("One cell changed to a new glyph and colour, worst of all cells, bytes",
             with_commas(worst), "<= 24");
  add_figure("One cell changed to a new glyph and colour, mean of all cells, bytes",
             std::to_string(total / (screen_columns * screen_rows - 1)));
  count_soft_blink_figures();
}

void register_renderer_benchmarks() {
  benchmark::RegisterBenchmark("Render: full repaint of the busy screen", bm_full_repaint)
      ->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("Render: present that changes one cell", bm_one_cell)
      ->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("Render: present with no change", bm_no_change)
      ->Unit(benchmark::kNanosecond);
}
