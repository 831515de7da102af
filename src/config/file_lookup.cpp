#include "config/file_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "config/ascii_case.h"

namespace {

constexpr std::size_t max_matches = 16;  // same-named files differing only in case, per name

void split(const std::string& path, std::string& prefix, std::string& name) {
  const std::size_t slash = path.rfind('/');
  prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each entry goes to the wanted names it matches, looked up by its lower
// case, so that a directory of many watched names (a board of many nodes)
// is read in one sweep; each name keeps a few variants at most, however
// many a hostile directory holds.
template <typename Dir>
void list(Dir& dir) {
  dir.listed = true;
  dir.listed_whole = false;
  dir.found.assign(dir.want.size(), {});
  DIR* d = opendir(dir.prefix.empty() ? "." : dir.prefix.c_str());
  if (!d) return;
  std::string lower;
  errno = 0;
  while (const dirent* e = readdir(d)) {
    lower.assign(e->d_name);
    for (char& c : lower) c = ascii_lower(c);
    const auto it = dir.by_lower.find(lower);
    if (it == dir.by_lower.end()) continue;
    for (std::size_t i : it->second)
      if (dir.found[i].size() < max_matches && dir.want[i].matches(e->d_name))
        dir.found[i].push_back({e->d_name, e->d_type});
  }
  // A directory that could not be read to its end tells nothing of what
  // it does not hold.
  dir.listed_whole = errno == 0;
  closedir(d);
}

}  // namespace

bool FileLookup::WantedName::matches(const char* entry) const {
  std::size_t i = 0;
  for (; entry[i] != '\0'; ++i) {
    if (i >= lower.size()) return false;
    const bool same = i == case_kept ? entry[i] == lower[i] : ascii_lower(entry[i]) == lower[i];
    if (!same) return false;
  }
  return i == lower.size();
}

FileLookup::WantedName FileLookup::wanted_name(const std::string& name,
                                               std::optional<std::size_t> case_kept) {
  WantedName wanted{ascii_lower(name), case_kept};
  if (case_kept && *case_kept < name.size())
    wanted.lower[*case_kept] = name[*case_kept];
  else
    wanted.case_kept.reset();
  return wanted;
}

FileLookup::WatchedDir* FileLookup::find_dir(const std::string& prefix) {
  const auto it = dir_index_.find(prefix);
  return it == dir_index_.end() ? nullptr : &dirs_[it->second];
}

std::optional<std::size_t> FileLookup::WatchedDir::wanted_index(const std::string& name) const {
  // The name as watched, with the character whose case it keeps.
  const auto it = by_lower.find(ascii_lower(name));
  if (it == by_lower.end()) return std::nullopt;
  std::optional<std::size_t> watched;
  for (std::size_t i : it->second)
    if (want[i].matches(name.c_str())) watched = i;
  return watched;
}

// Calls use(full path) for each file that matches path but for case, until
// one returns true.
template <typename Use>
bool FileLookup::each_case_variant(const std::string& path, Use use) {
  std::string prefix, name;
  split(path, prefix, name);
  WatchedDir* dir = find_dir(prefix);
  if (!dir) return false;
  if (!dir->listed) list(*dir);
  const std::optional<std::size_t> watched = dir->wanted_index(name);
  if (!watched) return false;
  for (const auto& f : dir->found[*watched])
    if (f.name != name && use(prefix + f.name)) return true;
  return false;
}

FileLookup::Listed FileLookup::listed_as(const std::string& path) {
  std::string prefix, name;
  split(path, prefix, name);
  const WatchedDir* dir = find_dir(prefix);
  if (!dir || !dir->listed || !dir->listed_whole) return Listed::unknown;
  const std::optional<std::size_t> watched = dir->wanted_index(name);
  if (!watched) return Listed::unknown;
  const std::vector<WatchedDir::Entry>& found = dir->found[*watched];
  if (found.empty()) return Listed::absent;
  for (const auto& f : found)
    if (f.name == name) return f.type == DT_REG ? Listed::regular : Listed::unknown;
  return Listed::unknown;
}

namespace {

// A file the listing gave as regular opens for reading: no stat is needed
// first to keep a FIFO or a device from being opened, as long as the name
// is still no symlink (O_NOFOLLOW) and the open never waits (O_NONBLOCK).
bool listed_file_opens(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

void FileLookup::watch(const std::string& path, std::optional<std::size_t> case_kept) {
  std::string prefix, name;
  split(path, prefix, name);
  WatchedDir* dir = find_dir(prefix);
  if (!dir) {
    dir_index_.emplace(prefix, dirs_.size());
    dir = &dirs_.emplace_back();
    dir->prefix = prefix;
  }
  if (case_kept && *case_kept < prefix.size()) case_kept.reset();
  if (case_kept) *case_kept -= prefix.size();
  const WantedName wanted = wanted_name(name, case_kept);
  std::vector<std::size_t>& same_lower = dir->by_lower[ascii_lower(name)];
  for (std::size_t i : same_lower)
    if (dir->want[i].lower == wanted.lower && dir->want[i].case_kept == wanted.case_kept) return;
  same_lower.push_back(dir->want.size());
  dir->want.push_back(wanted);
  dir->listed = false;  // the new name has no variants found yet
}

void FileLookup::new_pass() {
  for (WatchedDir& dir : dirs_) dir.listed = false;
}

void FileLookup::forget_directory_of(const std::string& path) {
  std::string prefix, name;
  split(path, prefix, name);
  if (WatchedDir* dir = find_dir(prefix)) dir->listed = false;
}

bool FileLookup::present(const std::string& path) {
  const Listed listed = listed_as(path);
  if (listed == Listed::absent) return false;
  // Anything else it has become since is looked at as ever.
  if (listed == Listed::regular && listed_file_opens(path)) return true;
  const OpenStatus s = probe_file(path);
  if (s != OpenStatus::missing) return s == OpenStatus::opened;
  return each_case_variant(
      path, [](const std::string& p) { return probe_file(p) == OpenStatus::opened; });
}

TextFile FileLookup::open(const std::string& path, std::size_t read_limit, bool* as_written) {
  if (as_written) *as_written = false;
  if (listed_as(path) == Listed::absent) return TextFile();
  OpenStatus s = OpenStatus::missing;
  TextFile file = TextFile::open(path, read_limit, &s);
  if (s != OpenStatus::missing) {
    if (as_written) *as_written = file.is_open();
    return file;
  }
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

FoundFile FileLookup::find(const std::string& path) {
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
