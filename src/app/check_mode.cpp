#include "app/check_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/plain_output.h"
#include "console/printable.h"
#include "app/report_setup.h"
#include "config/decimal.h"
#include "config/file_lookup.h"
#include "config/read_config.h"
#include "nodes/check_node.h"
#include "nodes/dorinfo.h"
#include "nodes/node_tables.h"

namespace {

const char* const line_roles[] = {"semaphores", "node 1", "node 2", "node 3", "node 4"};

std::string directories_section() {
  std::string out = "sysop.cfg\n";
  for (int k = 0; k < 5; ++k) {
    const std::string_view d = directory_of(config[k]);
    std::string shown = path_text(d);
    if (config[k].paths.empty())
      shown = "(no such line: the current directory)";
    else if (d.empty())
      shown = "(empty: the current directory)";
    std::string role = "  line " + std::to_string(k + 1) + ", " + line_roles[k];
    role.resize(22, ' ');
    out += role + shown + "\n";
  }
  return out;
}

// One watched file: what it is for, its name as written, what is there.
struct FileRow {
  const char* what;
  std::string path;
  FoundFile found;
};

std::string state_text(const FileRow& row) {
  static const char* const words[] = {"present", "absent", "not a regular file", "unreadable"};
  const char* word = words[static_cast<int>(row.found.state)];
  if (row.found.path == row.path) return word;
  // A variant lies in the same directory: its own name says enough.
  const std::size_t slash = row.path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::string text = "found as " + path_text(std::string_view(row.found.path).substr(name_at));
  if (row.found.state != FileState::present) text += std::string(", ") + word;
  return text;
}

std::string caller_text(int n) {
  const dorinfo_lines& lines = dorinfo_of(n);
  std::string text = cp437_glyphs(slot_line(lines, first_name_slot));
  const std::string_view last = slot_line(lines, last_name_slot);
  if (!last.empty()) text += " " + cp437_glyphs(last);
  const std::string_view location = slot_line(lines, location_slot);
  if (!location.empty()) text += ", " + cp437_glyphs(location);
  text += " (security level " + cp437_glyphs(slot_line(lines, security_slot)) + ", " +
          std::to_string(decimal_low16(lines.info[minutes_slot].data())) + " minutes left)";
  return text;
}

std::string nodes_section(int nodes) {
  std::vector<std::vector<FileRow>> rows(static_cast<std::size_t>(nodes));
  std::size_t width = 0;
  for (int n = 1; n <= nodes; ++n) {
    auto& r = rows[static_cast<std::size_t>(n - 1)];
    r.push_back({"ready", bbs_line_ready[n - 1].ready, {}});
    r.push_back({"busy", bbs_line_busy[n - 1].busy, {}});
    r.push_back({"door file", bbs_line_user[n].dorinfo, {}});
    // Where a board names its door files by node; read only when there is
    // no dorinfo1.def.
    if (bbs_line_user[n].by_node != bbs_line_user[n].dorinfo)
      r.push_back({"  or", bbs_line_user[n].by_node, {}});
    for (FileRow& row : r) {
      row.found = find_watched(row.path);
      width = std::max(width, text_columns(path_text(row.path)));
    }
  }
  std::string out;
  for (int n = 1; n <= nodes; ++n) {
    const std::int16_t state = semaphore_state(n);
    out += "\nnode " + std::to_string(n) + ": " + state_word(state) + "\n";
    for (const FileRow& row : rows[static_cast<std::size_t>(n - 1)]) {
      std::string what = std::string("  ") + row.what;
      what.resize(13, ' ');
      const std::string path = path_text(row.path);
      out +=
          what + path + std::string(width + 2 - text_columns(path), ' ') + state_text(row) + "\n";
    }
    if (state == NODE_IN_USE && read_dorinfo(n)) out += "  caller     " + caller_text(n) + "\n";
  }
  return out;
}

// What is wrong with the directory on line k + 1 of sysop.cfg, or nothing.
// first_file is the first name nodewatch builds from it.
std::string line_warning(int k, const std::string& first_file) {
  const std::string_view d = directory_of(config[k]);
  if (d.empty()) return {};  // the current directory
  const std::string dir(d);
  const std::string where = "sysop.cfg line " + std::to_string(k + 1) + ": " + path_text(d);
  struct stat st {};
  const bool found = ::stat(dir.c_str(), &st) == 0;
  const int error = errno;
  if (found && S_ISDIR(st.st_mode)) {
    if (d.back() == '/') return {};
    return where + " lacks its trailing '/', so nodewatch looks for " + path_text(first_file);
  }
  if (found || error == ENOTDIR) return where + " is not a directory";
  if (error == ENOENT) return where + " does not exist";
  return where + " cannot be looked up: " + std::strerror(error);
}

std::vector<std::string> warnings(int nodes) {
  std::vector<std::string> found;
  if (std::string w = line_warning(0, bbs_line_ready[0].ready); !w.empty()) found.push_back(w);
  for (int n = 1; n <= nodes; ++n)
    if (std::string w = line_warning(n, bbs_line_user[n].dorinfo); !w.empty()) found.push_back(w);
  return found;
}

}  // namespace

int run_check(const CommandLine& line) {
  const int nodes = report_node_count(line, "--check");
  if (nodes == 0) return 1;
  report_read_config(STDOUT_FILENO);

  std::string out = directories_section() + nodes_section(nodes) + "\n";
  const std::vector<std::string> found = warnings(nodes);
  for (const std::string& w : found) out += "warning: " + w + "\n";
  if (found.empty()) out += "No warnings.\n";
  if (!write_stdout(out)) return 1;
  return found.empty() ? 0 : 1;
}
