#include "config/file_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace {

constexpr std::size_t max_matches = 16;  // same-named files differing only in case

struct WatchedDir {
  std::string prefix;              // as written before the file name: "" or ends in '/'
  std::vector<std::string> want;   // file names, lower case
  bool listed = false;             // read in this pass
  std::vector<std::string> found;  // entries whose lower-case form is wanted
};

// One entry a directory, made when its first name is watched at start-up.
std::vector<WatchedDir> watched_dirs;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string s) {
  for (char& c : s) c = lower(c);
  return s;
}

bool same_ignoring_case(const char* a, const std::string& lower_b) {
  std::size_t i = 0;
  for (; a[i] != '\0'; ++i)
    if (i >= lower_b.size() || lower(a[i]) != lower_b[i]) return false;
  return i == lower_b.size();
}

void split(const std::string& path, std::string& prefix, std::string& name) {
  const std::size_t slash = path.rfind('/');
  prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

WatchedDir* find_dir(const std::string& prefix) {
  for (WatchedDir& dir : watched_dirs)
    if (dir.prefix == prefix) return &dir;
  return nullptr;
}

void list(WatchedDir& dir) {
  dir.listed = true;
  dir.found.clear();
  DIR* d = opendir(dir.prefix.empty() ? "." : dir.prefix.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    if (dir.found.size() >= max_matches) break;
    for (const std::string& w : dir.want) {
      if (same_ignoring_case(e->d_name, w)) {
        dir.found.emplace_back(e->d_name);
        break;
      }
    }
  }
  closedir(d);
}

// Calls use(full path) for each file that matches path but for case, until
// one returns true.
template <typename Use>
bool each_case_variant(const std::string& path, Use use) {
  std::string prefix, name;
  split(path, prefix, name);
  WatchedDir* dir = find_dir(prefix);
  if (!dir) return false;
  if (!dir->listed) list(*dir);
  const std::string wanted = lower(name);
  for (const std::string& f : dir->found)
    if (f != name && lower(f) == wanted && use(prefix + f)) return true;
  return false;
}

}  // namespace

void lookup_watch(const std::string& path) {
  std::string prefix, name;
  split(path, prefix, name);
  WatchedDir* dir = find_dir(prefix);
  if (!dir) dir = &watched_dirs.emplace_back(WatchedDir{prefix, {}, false, {}});
  const std::string wanted = lower(name);
  for (const std::string& w : dir->want)
    if (w == wanted) return;
  dir->want.push_back(wanted);
}

void lookup_new_pass() {
  for (WatchedDir& dir : watched_dirs) dir.listed = false;
}

void lookup_reset() { watched_dirs.clear(); }

bool file_present(const std::string& path) {
  const OpenStatus s = probe_file(path);
  if (s != OpenStatus::missing) return s == OpenStatus::opened;
  return each_case_variant(
      path, [](const std::string& p) { return probe_file(p) == OpenStatus::opened; });
}

TextFile open_watched(const std::string& path, std::size_t read_limit) {
  OpenStatus s = OpenStatus::missing;
  TextFile file = TextFile::open(path, read_limit, &s);
  if (s != OpenStatus::missing) return file;
  each_case_variant(path, [&](const std::string& p) {
    file = TextFile::open(p, read_limit);
    return file.is_open();
  });
  return file;
}

namespace {

FileState state_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? FileState::absent : FileState::unreadable;
  if (!S_ISREG(st.st_mode)) return FileState::not_regular;
  return probe_file(path) == OpenStatus::opened ? FileState::present : FileState::unreadable;
}

}  // namespace

FoundFile find_watched(const std::string& path) {
  FoundFile found{path, state_of(path)};
  if (found.state != FileState::absent) return found;
  // The monitor takes the first variant that is present; a variant that is
  // there but not usable is still worth showing.
  each_case_variant(path, [&](const std::string& p) {
    const FileState s = state_of(p);
    if (s == FileState::present || (s != FileState::absent && found.state == FileState::absent))
      found = {p, s};
    return s == FileState::present;
  });
  return found;
}
