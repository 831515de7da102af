// The monitor in a real xterm (Debian's, under a virtual X server).
//
// With LANG=C, as a user with no UTF-8 locale has it: such an xterm takes
// bytes 0x80-0x9F as controls and answers some of them, so a glyph sent as
// UTF-8 would make it reply and the replies would end the monitor.
//
// In xterm's default palette, as a screenshot (xwd) shows it: the caller's
// white text stands out from its light grey panel by 2.3:1 or better, as on
// the VGA, in the 256-colour and the 24-bit modes.
//
// Labelled "xterm" (ctest -LE xterm leaves them out); skipped where Xvfb,
// xterm or xwd is missing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/board.h"

namespace {

// A child process of ours, killed and reaped when it goes out of scope.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& cwd = ".", int display_fd = -1) {
    std::vector<char*> args, envp;
    std::vector<std::string> a = argv, e = env;
    for (std::string& s : a) args.push_back(s.data());
    args.push_back(nullptr);
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      if (display_fd >= 0) dup2(display_fd, 3);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(100ms);
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

bool process_alive(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  // A zombie has ended: its state in /proc is Z.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A virtual X server of our own, on a display it picks.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    // Xvfb picks a free display and writes its number to descriptor 3.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    xvfb_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0",
                                           "1024x768x24", "-nolisten", "tcp"},
                  std::vector<std::string>{"PATH=/usr/bin:/bin"}, ".", pipe_fds[1]);
    close(pipe_fds[1]);
    char ch;
    while (read(pipe_fds[0], &ch, 1) == 1 && ch != '\n') number_ += ch;
    close(pipe_fds[0]);
  }
  // ":N", or empty when the server did not start.
  std::string name() const { return number_.empty() ? "" : ":" + number_; }

 private:
  std::optional<Child> xvfb_;
  std::string number_;
};

// How often a process has gone to sleep and woken again, or -1 once it has
// gone.
long wakeups(pid_t pid) {
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("voluntary_ctxt_switches:");
  return at == std::string::npos ? -1 : std::stol(status.substr(at + 24));
}

TEST(Xterm, RunsWithLangC) {
  if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xterm", X_OK) != 0)
    GTEST_SKIP() << "needs Debian's xvfb and xterm";
  E2eBoard b;
  b.set(1, 'r');
  b.set(2, 'b');
  b.door_file(2, door("JOHN", "SMITH", "SPRINGFIELD, IL", "100", "45"));

  VirtualDisplay x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  const std::string display = x.name().substr(1);

  const std::string pid_file = b.dir / "nodewatch.pid";
  Child xterm({"/usr/bin/xterm", "-geometry", "80x25", "-e", "/bin/sh", "-c",
               "echo $$ > '" + pid_file + "'; exec '" NODEWATCH_BINARY "' 4"},
              {"PATH=/usr/bin:/bin", "HOME=" + b.dir.path(), "DISPLAY=:" + display, "LANG=C"},
              b.dir.path());
  pid_t monitor = 0;
  for (int i = 0; i < 100 && monitor == 0; ++i) {
    std::this_thread::sleep_for(100ms);
    const std::string text = read_file(pid_file);
    if (!text.empty() && text.back() == '\n') monitor = std::stoi(text);
  }
  ASSERT_GT(monitor, 0) << "xterm did not start the monitor";
  // Five passes of four pauses each, or the monitor's end.
  const long from = wakeups(monitor);
  for (int i = 0; i < 200 && process_alive(monitor) && wakeups(monitor) < from + 20; ++i)
    std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(process_alive(monitor)) << "the monitor ended by itself";
  EXPECT_GE(wakeups(monitor), from + 20) << "the monitor did not go on";
  EXPECT_TRUE(xterm.running());
  kill(monitor, SIGTERM);
}

// A window's picture as xwd takes it: 24-bit colour, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Reads an XWD file of a TrueColor window (32 bits a pixel): a header of
// big-endian 32-bit fields, the window's name, the colour map, the pixels.
std::optional<Picture> read_xwd(const std::string& data) {
  auto field = [&](std::size_t i) -> std::uint32_t {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(data[i * 4 + k]);
    return v;
  };
  if (data.size() < 100) return std::nullopt;
  const std::uint32_t header_size = field(0), format = field(2), width = field(4),
                      height = field(5), byte_order = field(7), bits_per_pixel = field(11),
                      bytes_per_line = field(12), red_mask = field(14), green_mask = field(15),
                      blue_mask = field(16), ncolors = field(19);
  if (format != 2 || bits_per_pixel != 32 || width == 0 || height == 0 || width > 4096 ||
      height > 4096)
    return std::nullopt;
  const std::size_t start = header_size + std::size_t{ncolors} * 12;
  if (data.size() < start + std::size_t{bytes_per_line} * height) return std::nullopt;
  auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<std::uint8_t>((pixel >> shift) & mask);
  };
  Picture p;
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t i = start + std::size_t{y} * bytes_per_line + std::size_t{x} * 4;
      std::uint32_t v = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        const std::uint32_t byte = static_cast<unsigned char>(data[i + k]);
        v |= byte_order == 0 ? byte << (8 * k) : byte << (8 * (3 - k));
      }
      p.pixels.push_back(Rgb{channel(v, red_mask), channel(v, green_mask), channel(v, blue_mask)});
    }
  }
  return p;
}

// The relative luminance of a colour and the contrast of two, as WCAG
// reckons them: 1:1 for the same colour, 21:1 for black on white.
double luminance(Rgb c) {
  auto linear = [](std::uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}
double contrast(Rgb a, Rgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The two colours of a stretch of text cells: the commonest (the
// background) and the next (the text), with how many pixels the text has.
struct TextColours {
  Rgb background{};
  Rgb text{};
  std::size_t text_pixels = 0;
};

TextColours colours_of(const Picture& p, int column, int row, int cells) {
  // An 80x25 window with neither border nor scroll bar: the cells divide it.
  const int cell_w = p.width / 80, cell_h = p.height / 25;
  std::map<std::uint32_t, std::size_t> count;
  for (int y = (row - 1) * cell_h; y < row * cell_h; ++y)
    for (int x = (column - 1) * cell_w; x < (column - 1 + cells) * cell_w; ++x) {
      const Rgb c = p.at(x, y);
      ++count[std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b];
    }
  std::vector<std::pair<std::size_t, std::uint32_t>> by_count;
  for (const auto& [colour, n] : count) by_count.emplace_back(n, colour);
  std::sort(by_count.rbegin(), by_count.rend());
  auto rgb = [](std::uint32_t v) {
    return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
               static_cast<std::uint8_t>(v)};
  };
  TextColours t;
  if (!by_count.empty()) t.background = rgb(by_count[0].second);
  if (by_count.size() > 1) {
    t.text = rgb(by_count[1].second);
    t.text_pixels = by_count[1].first;
  }
  return t;
}

bool greyish(Rgb c) {
  return c.r > 0x60 && std::abs(c.r - c.g) < 0x10 && std::abs(c.r - c.b) < 0x10;
}

// The caller's name on node 2, in white on the panel's light grey, seen in
// a screenshot of xterm in its default palette (no colour resources set).
TEST(Xterm, CallerTextStandsOutFromItsPanel) {
  if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xterm", X_OK) != 0 ||
      access("/usr/bin/xwd", X_OK) != 0)
    GTEST_SKIP() << "needs Debian's xvfb, xterm and x11-apps (xwd)";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> env;
  };
  // Debian's xterm says TERM=xterm, which gives the 256-colour palette (it
  // takes COLORTERM out of its shell's environment).
  const Case cases[] = {
      {"256 colours, chosen for TERM=xterm", {}, {}},
      {"256 colours, forced", {"--colors=256"}, {}},
      {"24 bits, forced", {"--colors=truecolor"}, {}},
  };
  VirtualDisplay x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.set(2, 'b');
    const std::string first = "MMMMWWWWMMMM", last = "WWWWMMMM";
    b.door_file(2, door(first, last, "SPRINGFIELD, IL", "100", "45"));
    std::string command = "exec '" NODEWATCH_BINARY "'";
    for (const std::string& o : c.options) command += " " + o;
    command += " 4";
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + b.dir.path(),
                                    "DISPLAY=" + x.name(), "LANG=C"};
    for (const std::string& e : c.env) env.push_back(e);
    const std::string title = "nodewatch-palette";
    Child xterm({"/usr/bin/xterm", "-title", title, "-geometry", "80x25+0+0", "-b", "0", "-bw", "0",
                 "+sb", "-e", "/bin/sh", "-c", command},
                env, b.dir.path());
    // Screenshots until the caller's name shows in two colours, the text's
    // taking a fair share of its cells.
    const ScreenPos name_at = field_at(2, first_name);
    const int cells = static_cast<int>(first.size() + 1 + last.size());
    const std::string shot = b.dir / "shot.xwd";
    const std::string grab = "DISPLAY=" + x.name() + " /usr/bin/xwd -silent -nobdrs -name " +
                             title + " > '" + shot + "' 2>/dev/null";
    std::optional<Picture> picture;
    TextColours seen;
    for (int i = 0; i < 60; ++i) {
      std::this_thread::sleep_for(200ms);
      if (std::system(grab.c_str()) != 0) continue;
      picture = read_xwd(read_file(shot));
      if (!picture || picture->width < 80 || picture->height < 25) continue;
      seen = colours_of(*picture, name_at.x, name_at.y, cells);
      if (greyish(seen.background) && seen.text_pixels > 0 &&
          seen.text_pixels * 8 > static_cast<std::size_t>(picture->width / 80) *
                                     static_cast<std::size_t>(picture->height / 25) * cells)
        break;
    }
    ASSERT_TRUE(picture) << "no screenshot of the xterm";
    EXPECT_TRUE(greyish(seen.background))
        << "the panel shows as " << int(seen.background.r) << "," << int(seen.background.g) << ","
        << int(seen.background.b);
    const double ratio = contrast(seen.text, seen.background);
    EXPECT_GE(ratio, 2.3) << "text " << int(seen.text.r) << "," << int(seen.text.g) << ","
                          << int(seen.text.b) << " on " << int(seen.background.r) << ","
                          << int(seen.background.g) << "," << int(seen.background.b);
    RecordProperty(test_name(c.name), std::to_string(ratio));
  }
}

}  // namespace
