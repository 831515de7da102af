#pragma once
// Checks the fuzz harnesses make after each input. Each returns what went
// wrong as a sentence, or an empty string when all is well, so that a fuzz
// target can abort with it and a unit test can report it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/text_screen.h"
#include "terminal/renderer.h"
#include "terminal/terminal_encoding.h"
#include "tests/support/terminal_output.h"

namespace fuzz {

// What went wrong, and at which byte of the input.
inline std::string at(std::string_view what, std::size_t where) {
  return std::string(what) + " at byte " + std::to_string(where);
}

// Renders the screen and checks what the terminal receives. A renderer kept
// from input to input sends only what changed, as it does for a terminal.
inline std::string screen_output_problem(Renderer& renderer, const TextScreen& screen,
                                         Charset charset = Charset::utf8) {
  std::string out;
  renderer.render(screen, out);
  const std::string problem = terminal_output_problem(out, charset);
  return problem.empty() ? problem : problem + " (" + charset_name(charset) + ")";
}

// The screen rendered in every character set, each with another colour mode,
// by renderers kept from input to input.
class EveryCharset {
 public:
  std::string problem(const TextScreen& screen) {
    for (auto& [renderer, charset] : renderers_) {
      const std::string p = screen_output_problem(renderer, screen, charset);
      if (!p.empty()) return p;
    }
    return {};
  }

 private:
  std::pair<Renderer, Charset> renderers_[3] = {
      {Renderer({Charset::utf8, ColourMode::sixteen}), Charset::utf8},
      {Renderer({Charset::cp437, ColourMode::palette256}), Charset::cp437},
      {Renderer({Charset::ascii, ColourMode::truecolor}), Charset::ascii},
  };
};

inline std::string cursor_problem(const TextScreen& screen) {
  const int x = screen.cursor_x();
  const int y = screen.cursor_y();
  if (!screen_position_valid(x, y))
    return "cursor off the screen at " + std::to_string(x) + "," + std::to_string(y);
  const TextWindow& w = screen.text_window();
  if (x < w.left || x > w.right || y < w.top || y > w.bottom)
    return "cursor outside the text window at " + std::to_string(x) + "," + std::to_string(y);
  return {};
}

// Whether an input left a descriptor open: the lowest free descriptor moves
// up. Taken around one input only, since the fuzzer itself opens descriptors
// between inputs (its symbolizer's pipes).
class DescriptorCheck {
 public:
  DescriptorCheck() : free_(lowest_free()) {}
  std::string problem() const {
    const int now = lowest_free();
    if (now == free_) return {};
    return "descriptor " + std::to_string(free_) + " left open (lowest free now " +
           std::to_string(now) + ")";
  }

 private:
  static int lowest_free() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd;
  }
  int free_;
};

// When each directory last changed: creating, removing or renaming anything
// in one changes it, so equal stamps before and after an input mean the
// program made no file there.
class DirStamps {
 public:
  explicit DirStamps(std::vector<std::string> dirs) : dirs_(std::move(dirs)) { stamps_ = take(); }
  std::string problem() const {
    const std::vector<std::string> now = take();
    for (std::size_t i = 0; i < dirs_.size(); ++i)
      if (now[i] != stamps_[i]) return "directory " + dirs_[i] + " changed";
    return {};
  }

 private:
  std::vector<std::string> take() const {
    std::vector<std::string> out;
    for (const std::string& d : dirs_) {
      struct stat st {};
      if (::stat(d.c_str(), &st) != 0) {
        out.emplace_back("gone");
        continue;
      }
      out.push_back(std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                    "/" + std::to_string(st.st_nlink) + "/" + std::to_string(st.st_ino));
    }
    return out;
  }

  std::vector<std::string> dirs_;
  std::vector<std::string> stamps_;
};

// Rewrites a file in place, so that its directory does not change.
inline bool overwrite_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

inline bool overwrite_file(const std::string& path, std::string_view text) {
  return overwrite_file(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The first problem of several, or empty.
inline std::string first_problem(std::initializer_list<std::string> problems) {
  for (const std::string& p : problems)
    if (!p.empty()) return p;
  return {};
}

// In a fuzz target, a problem is a crash, so that the fuzzer keeps the input.
inline void abort_on(const std::string& problem) {
  if (problem.empty()) return;
  std::fprintf(stderr, "\n==nodewatch fuzz== %s\n", problem.c_str());
  std::abort();
}

}  // namespace fuzz
