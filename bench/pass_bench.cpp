// What a pass of the monitor sends to the terminal, measured in the program
// itself on the scripted device (real files, a fake clock): our renderer and
// the naive one side by side on the same frames, against the least any
// renderer could send; the first frame and the repaint after a resize; and
// how long a pass's work takes without its sleeps.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/bench_board.h"
#include "bench/bench_parts.h"
#include "bench/figures.h"
#include "bench/frame_cost.h"
#include "console/console.h"
#include "nodes/panel.h"
#include "nodes/scan.h"
#include "screen/draw_screen.h"
#include "screen/spinner_clock.h"
#include "terminal/renderer.h"

namespace {

struct PresentCost {
  std::size_t ours = 0;
  std::size_t naive = 0;
  std::size_t minimum = 0;
};

// Our renderer in one character set and colour mode, and the bytes of each
// present.
struct ModeCost {
  const char* name;
  Renderer renderer;
  std::vector<std::size_t> bytes;
};

// Every present goes through our renderer (the first one after the bytes
// that set the terminal up, as on the real terminal), the naive one, and our
// renderer in each character set and colour mode.
class RecordingDevice : public ScriptedDevice {
 public:
  void present(TextScreen& screen) override {
    ScriptedDevice::present(screen);
    std::string out(costs.empty() ? Renderer::enter_sequence : "");
    ours.render(screen, out);
    std::string naive_out;
    naive.render(screen, naive_out);
    costs.push_back({out.size(), naive_out.size(), minimum_bytes(previous, screen)});
    for (ModeCost& m : modes) {
      std::string mode_out(m.bytes.empty() ? Renderer::enter_sequence : "");
      m.renderer.render(screen, mode_out);
      m.bytes.push_back(mode_out.size());
    }
    previous = screen;
  }

  Renderer ours;
  ModeCost modes[9] = {
      {"utf8, 16 colours", Renderer({Charset::utf8, ColourMode::sixteen}), {}},
      {"utf8, 256 colours", Renderer({Charset::utf8, ColourMode::palette256}), {}},
      {"utf8, truecolor", Renderer({Charset::utf8, ColourMode::truecolor}), {}},
      {"cp437, 16 colours", Renderer({Charset::cp437, ColourMode::sixteen}), {}},
      {"cp437, 256 colours", Renderer({Charset::cp437, ColourMode::palette256}), {}},
      {"cp437, truecolor", Renderer({Charset::cp437, ColourMode::truecolor}), {}},
      {"ascii, 16 colours", Renderer({Charset::ascii, ColourMode::sixteen}), {}},
      {"ascii, 256 colours", Renderer({Charset::ascii, ColourMode::palette256}), {}},
      {"ascii, truecolor", Renderer({Charset::ascii, ColourMode::truecolor}), {}},
  };
  NaiveRenderer naive;
  TextScreen previous;
  std::vector<PresentCost> costs;
};

// A pass is four presents, one before each of the spinner's sleeps; passes
// counted from 1.
PresentCost pass_cost(const std::vector<PresentCost>& costs, int pass) {
  PresentCost sum;
  for (int i = 4 * (pass - 1); i < 4 * pass; ++i) {
    sum.ours += costs[i].ours;
    sum.naive += costs[i].naive;
    sum.minimum += costs[i].minimum;
  }
  return sum;
}

// Renders each present, as the terminal device does, for the timing.
class RenderingDevice : public ScriptedDevice {
 public:
  void present(TextScreen& screen) override {
    screen.take_beeps();
    out.clear();
    renderer.render(screen, out);
    benchmark::DoNotOptimize(out.data());
  }
  Renderer renderer;
  std::string out;
};

void bm_steady_pass(benchmark::State& state) {
  BenchBoard files;
  files.set_all('b');
  files.callers();
  ScopedCwd cwd(files.path());
  RenderingDevice device;
  device.set_time(2026, 12, 22, 10, 0);
  Board board = start_board();
  Console console(&device);
  draw_screen(console);
  const std::int64_t start = device.now_ms;
  for (auto _ : state) {
    device.now_ms = start;  // the minute never changes
    read_states(board);
    draw_status_labels(board, console);
    turn_spinner(console);
    draw_clock(console);
    read_callers(board);
    draw_panels(board, console);
  }
}

}  // namespace

void count_pass_figures() {
  BenchBoard board;
  board.set_all('b');
  board.callers();
  ScopedCwd cwd(board.path());
  RecordingDevice device;
  // Each pass sleeps two seconds: the clock shows 10:00 until pass 30
  // draws 10:01, which pass 31 presents.
  device.set_time(2026, 12, 22, 10, 0);
  constexpr int first_steady = 3, last_steady = 30, minute_pass = 31;
  run_passes(device, minute_pass);

  PresentCost steady;
  std::size_t steady_max = 0;
  for (int pass = first_steady; pass <= last_steady; ++pass) {
    const PresentCost c = pass_cost(device.costs, pass);
    steady.ours += c.ours;
    steady.naive += c.naive;
    steady.minimum += c.minimum;
    steady_max = std::max(steady_max, c.ours);
  }
  constexpr int passes = last_steady - first_steady + 1;
  const double ours = static_cast<double>(steady.ours) / passes;
  const double naive = static_cast<double>(steady.naive) / passes;
  const double minimum = static_cast<double>(steady.minimum) / passes;
  add_figure("Steady pass (4 callers, minute unchanged), bytes: our renderer",
             with_commas(static_cast<std::uint64_t>(ours + 0.5)) + " (max " +
                 with_commas(steady_max) + ")");
  add_figure("Steady pass, bytes: naive renderer (whole screen every present)",
             with_commas(static_cast<std::uint64_t>(naive + 0.5)));
  add_figure("Steady pass, naive / ours", ratio_text(naive / ours), ">= 40x");
  add_figure("Steady pass, bytes: minimum (glyphs + one 1-byte move per run)",
             with_commas(static_cast<std::uint64_t>(minimum + 0.5)));
  add_figure("Steady pass, ours / minimum", ratio_text(ours / minimum), "<= 1.5x");
  const PresentCost minute = pass_cost(device.costs, minute_pass);
  add_figure("Pass where the minute changes (clock, 4 countdowns), bytes: ours / minimum",
             with_commas(minute.ours) + " / " + with_commas(minute.minimum));
  add_figure("First frame (set-up and full paint), bytes", with_commas(device.costs[0].ours));
  for (const ModeCost& m : device.modes) {
    std::size_t most = 0;
    for (int pass = first_steady; pass <= last_steady; ++pass) {
      std::size_t sum = 0;
      for (int i = 4 * (pass - 1); i < 4 * pass; ++i) sum += m.bytes[i];
      most = std::max(most, sum);
    }
    add_figure(std::string("Steady pass (most) / first frame, bytes, ") + m.name,
               with_commas(most) + " / " + with_commas(m.bytes[0]), "steady <= 12");
  }

  for (const auto& [columns, rows] : {std::pair{100, 30}, std::pair{60, 20}}) {
    std::string out;
    device.ours.set_size(columns, rows);
    device.ours.render(device.last_frame, out);
    add_figure("Full repaint after a resize to " + std::to_string(columns) + "x" +
                   std::to_string(rows) + ", bytes",
               with_commas(out.size()));
  }
}

void register_pass_benchmarks() {
  benchmark::RegisterBenchmark("Steady pass in-process (real files, fake clock, no sleeps)",
                               bm_steady_pass)
      ->Unit(benchmark::kNanosecond);
}
