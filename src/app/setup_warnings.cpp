#include "app/setup_warnings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/read_config.h"
#include "config/readable.h"
#include "console/printable.h"
#include "nodes/door_file.h"

namespace {

// A mark for a character that cannot be seen, and what it is.
struct Invisible {
  std::string_view bytes;  // as UTF-8, or the control byte
  const char* shown;
  const char* name;
};
constexpr Invisible tab{"\t", "\u2409", "a tab (shown as \u2409)"};
constexpr Invisible lone_cr{"\r", "\u240d",
                            "a carriage return that ends no line (shown as \u240d): lines end in "
                            "LF or CR LF, and nodewatch reads past a CR alone"};
constexpr Invisible bom{"\xef\xbb\xbf", "\\ufeff", "a byte-order mark (shown as \\ufeff)"};
constexpr Invisible nbsp{"\xc2\xa0", "\\u00a0", "a no-break space (shown as \\u00a0)"};
constexpr Invisible trailing_blank{" ", "\u2420", "a blank at the end (shown as \u2420)"};

void name_once(std::vector<std::string>* what, const char* name) {
  if (what && std::find(what->begin(), what->end(), name) == what->end()) what->push_back(name);
}

// A directory line as DOS writes one: a drive letter, or backslashes.
bool looks_like_dos_path(std::string_view d) {
  const bool drive = d.size() >= 2 && d[1] == ':' &&
                     ((d[0] >= 'A' && d[0] <= 'Z') || (d[0] >= 'a' && d[0] <= 'z'));
  return drive || d.find('\\') != std::string_view::npos;
}

// Where a DOS path lies on the host, under an emulator that mounts its drive
// at /home/sysop/dos: the example the README's emulator section gives.
std::string host_example(std::string_view d) {
  if (d.size() >= 2 && d[1] == ':') d.remove_prefix(d.size() > 2 && d[2] == '\\' ? 3 : 2);
  std::string path = "/home/sysop/dos/";
  for (char c : d) path += c == '\\' ? '/' : c;
  return path;
}

std::string line_role_file(const Config& config, int k) {
  return k == 0 ? config.files_of(1).ready : config.files_of(k).door_file;
}

// What is wrong with the directory on line k + 1 of sysop.cfg, or nothing.
std::string line_warning(const Config& config, int k, std::string_view as_written) {
  const std::string_view d = directory_of(config.lines[static_cast<std::size_t>(k)]);
  if (d.empty()) return {};  // the current directory
  const std::string dir(d);
  const std::string first_file = line_role_file(config, k);
  std::string problem;
  struct stat st {};
  const bool found = ::stat(dir.c_str(), &st) == 0;
  const int error = errno;
  if (found && S_ISDIR(st.st_mode)) {
    if (const std::string why = why_unreadable(dir); !why.empty())
      problem = " " + why + ": every file in it shows as absent";
    else if (d.back() == '/')
      return {};
    else
      problem = " lacks its trailing '/', so nodewatch looks for " + path_text(first_file);
  } else if (found || error == ENOTDIR) {
    problem = " is not a directory";
  } else if (error == ENOENT) {
    problem = " does not exist";
  } else if (error == EACCES) {
    problem = " " + why_unreadable(dir) + ": every file in it shows as absent";
  } else {
    problem = std::string(" cannot be looked up: ") + std::strerror(error);
  }

  std::string_view written = as_written;
  if (written.ends_with('\n')) {
    written.remove_suffix(1);
    if (written.ends_with('\r')) written.remove_suffix(1);  // the CR of CR LF
  }
  std::vector<std::string> what;
  const std::string shown = visible_line(written.empty() ? d : written, &what);
  std::string text = "sysop.cfg line " + std::to_string(k + 1) + ": ";
  text += what.empty() ? shown : "'" + shown + "'";
  text += problem;
  for (std::size_t i = 0; i < what.size(); ++i)
    text += (i == 0 ? "; it holds " : i + 1 == what.size() ? " and " : ", ") + what[i];
  if (looks_like_dos_path(d))
    text += "; a DOS path: give the host's, such as " + path_text(host_example(d)) +
            " for 'mount c /home/sysop/dos'";
  return text;
}

// The directory part of a watched name: "" or ending in '/'.
std::string directory_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool directory_unreadable(const std::string& prefix) {
  return !why_unreadable(prefix.empty() ? "." : prefix).empty();
}

// Each of node's watched files that is there but cannot be read, with why,
// as a warning would name it; none for a file whose directory cannot be
// read, which its sysop.cfg line's warning covers.
template <typename Use>
void each_unreadable_file(Board& board, int node, Use use) {
  const NodeFiles& files = board.files_of(node);
  const std::pair<const char*, const std::string*> watched[] = {
      {"ready semaphore", &files.ready},
      {"busy semaphore", &files.busy},
      {"door file", &files.door_file},
      {"door file", &files.by_node},
  };
  for (const auto& [what, path] : watched) {
    if (path == &files.by_node && files.by_node == files.door_file) continue;
    if (directory_unreadable(directory_part(*path))) continue;
    const FoundFile found = board.lookup.find(*path);
    if (found.state != FileState::unreadable) continue;
    if (std::string why = why_unreadable(found.path); !why.empty()) use(what, found.path, why);
  }
}

}  // namespace

std::vector<std::string> unreadable_paths(Board& board, int node) {
  std::vector<std::string> paths;
  // A board with a source says what it cannot read in its warnings.
  if (board.source) return paths;
  for (const int k : {0, node}) {
    const std::string dir(directory_of(board.config.lines[static_cast<std::size_t>(k)]));
    if (directory_unreadable(dir)) paths.push_back(dir.empty() ? "." : dir);
  }
  each_unreadable_file(board, node, [&](const char*, const std::string& path, const std::string&) {
    paths.push_back(path);
  });
  return paths;
}

std::string visible_line(std::string_view line, std::vector<std::string>* what) {
  // The blanks at the end, which nothing shows.
  std::size_t trailing_from = line.size();
  while (trailing_from > 0 && line[trailing_from - 1] == ' ') --trailing_from;
  std::string out;
  std::size_t at = 0;
  // The bytes not yet shown before at, given to path_text in one piece so
  // that UTF-8 in them stays whole.
  std::size_t plain_from = 0;
  auto flush = [&] { out += path_text(line.substr(plain_from, at - plain_from)); };
  while (at < line.size()) {
    const Invisible* mark = nullptr;
    if (at >= trailing_from)
      mark = &trailing_blank;
    else
      for (const Invisible* m : {&tab, &lone_cr, &bom, &nbsp})
        if (line.substr(at).starts_with(m->bytes)) mark = m;
    if (!mark) {
      ++at;
      continue;
    }
    flush();
    out += mark->shown;
    name_once(what, mark->name);
    at += mark->bytes.size();
    plain_from = at;
  }
  flush();
  return out;
}

std::string door_file_problem(Board& board, int node) {
  if (board.source) return {};  // no door files: the board's own files name the callers
  const DoorFileOutcome& read = board.watch(node).door_read;
  const NodeFiles& files = board.files_of(node);
  // The file by the name it was found as (DORINFO2.DEF for dorinfo2.def).
  const std::string& named = read.by_node ? files.by_node : files.door_file;
  const FoundFile found = board.lookup.find(named);
  const std::string where = "node " + std::to_string(node) + ": door file " +
                            path_text(read.format                        ? read.path
                                      : found.state == FileState::absent ? named
                                                                         : found.path);
  if (read.format && read.how == DoorFileRead::incomplete) {
    std::size_t needed = 0;
    for (const DoorFormatInfo& f : door_formats())
      if (f.format == *read.format) needed = f.lines_needed;
    return where + " has " + std::to_string(read.lines) + " lines, not yet all " +
           std::to_string(needed) + " it is read to: its caller is shown once it is whole";
  }
  switch (read.how) {
    case DoorFileRead::incomplete:
      return where + " has " + std::to_string(read.lines) + " of its " +
             std::to_string(door_file_lines) +
             " lines (the minutes left are line 12): its caller is shown once it is whole";
    case DoorFileRead::failed:
      return where + " could not be read: " + std::strerror(read.error);
    case DoorFileRead::not_read:
    case DoorFileRead::read:
    case DoorFileRead::absent:
      break;
  }
  return {};
}

std::vector<std::string> setup_warnings(Board& board, const std::vector<std::string>& as_written) {
  std::vector<std::string> found;
  // A board with a source of its own says what it could not read.
  if (board.source) {
    for (const std::string& w : board.source_warnings) found.push_back(path_text(w));
    return found;
  }
  for (int k = 0; k <= board.nodes; ++k) {
    const std::size_t line = static_cast<std::size_t>(k);
    // The lines as written were read apart from the configuration: a file
    // rewritten in between may have fewer.
    const std::string_view written =
        line < as_written.size() ? std::string_view(as_written[line]) : std::string_view();
    if (std::string w = line_warning(board.config, k, written); !w.empty()) found.push_back(w);
  }
  for (int node = 1; node <= board.nodes; ++node) {
    each_unreadable_file(board, node,
                         [&](const char* what, const std::string& path, const std::string& why) {
                           found.push_back("node " + std::to_string(node) + ": " + what + " " +
                                           path_text(path) + " " + why);
                         });
    if (std::string w = door_file_problem(board, node); !w.empty()) found.push_back(w);
  }
  return found;
}
