/*
 * Finds outputs on the command line that would collide: two that lead to one file, or one that is
 * the terminal being drawn on. Both checks take the named outputs from file_outputs and return a
 * sentence for the user, or an empty string when nothing clashes. Files are looked up but not
 * opened here.
 */
#include "app/output_paths.h"

#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace {

struct NamedOutput {
  const char* option;
  std::string path;
};

std::vector<NamedOutput> file_outputs(const CommandLine& line) {
  std::vector<NamedOutput> outputs;
  if (line.events) outputs.push_back({"--events", *line.events});
  if (line.log) outputs.push_back({"--log", *line.log});
  if (line.status_file) outputs.push_back({"--status-file", *line.status_file});
  if (line.metrics_file) outputs.push_back({"--metrics-file", *line.metrics_file});
  return outputs;
}

// Where a path leads: as far as it exists, without links, "." or "..".
std::string resolved(const std::string& path) {
  std::error_code ec;
  // Made absolute first, since weakly_canonical can leave a relative path relative when none of it
  // exists: in /a, the names log and /a/log would then differ.
  const std::filesystem::path whole = std::filesystem::absolute(path, ec);
  if (ec) return path;
  const std::filesystem::path r = std::filesystem::weakly_canonical(whole, ec);
  return ec ? whole.lexically_normal().string() : r.string();
}

std::optional<struct stat> status_of(const std::string& path) {
  struct stat st {};
  // Standard output is looked up by its descriptor, so --events=- redirected by the shell to
  // calls.log is matched with --log=calls.log.
  const int rc = path == "-" ? ::fstat(STDOUT_FILENO, &st) : ::stat(path.c_str(), &st);
  if (rc != 0) return std::nullopt;
  return st;
}

bool same_file(const NamedOutput& a, const NamedOutput& b) {
  // Names come first because they also catch two outputs whose file does not exist yet, where
  // there is no inode to compare.
  if (a.path != "-" && b.path != "-" && resolved(a.path) == resolved(b.path)) return true;
  const std::optional<struct stat> sa = status_of(a.path), sb = status_of(b.path);
  // Standard output on a terminal or a pipe is no file the others could be.
  return sa && sb && S_ISREG(sa->st_mode) && sa->st_dev == sb->st_dev && sa->st_ino == sb->st_ino;
}

std::string shown(const NamedOutput& o) {
  return std::string(o.option) + "=" + (o.path == "-" ? "- (standard output)" : o.path);
}

}  // namespace

std::string outputs_sharing_a_file(const CommandLine& line) {
  const std::vector<NamedOutput> outputs = file_outputs(line);
  for (std::size_t i = 0; i < outputs.size(); ++i)
    for (std::size_t j = i + 1; j < outputs.size(); ++j)
      if (same_file(outputs[i], outputs[j]))
        return shown(outputs[i]) + " and " + shown(outputs[j]) +
               " are one file: each output needs a file of its own";
  return {};
}

bool is_drawn_terminal(const struct stat& st, int drawn_fd) {
  struct stat drawn {};
  // st_rdev identifies a device only for a device file, so both must be character devices before
  // the numbers are compared.
  if (drawn_fd < 0 || !S_ISCHR(st.st_mode) || ::fstat(drawn_fd, &drawn) != 0 ||
      !S_ISCHR(drawn.st_mode))
    return false;
  if (st.st_rdev == drawn.st_rdev) return true;
  // /dev/tty is whichever terminal controls us.
  return st.st_rdev == makedev(5, 0) && isatty(drawn_fd) == 1 && tcgetsid(drawn_fd) == getsid(0);
}

std::string output_on_the_terminal(const CommandLine& line, int drawn_fd) {
  for (const NamedOutput& o : file_outputs(line)) {
    if (o.path == "-") continue;  // refused for the monitor already
    const std::optional<struct stat> st = status_of(o.path);
    if (st && is_drawn_terminal(*st, drawn_fd))
      return shown(o) + " is the terminal the monitor draws on";
  }
  return {};
}
