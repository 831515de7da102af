#include "watch/directory_watch.h"

#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "watch/file_system_kind.h"

namespace {

// Everything that can change what a reader of the directory finds: names
// coming and going, a file written whole, written to, or made readable or
// not; and the directory itself going (IN_IGNORED, IN_Q_OVERFLOW and
// IN_UNMOUNT always come).
constexpr std::uint32_t watched_events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                         IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t directory_lost = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string text) {
  for (char& c : text) c = lower(c);
  return text;
}

bool same_ignoring_case(const char* name, const std::string& lower_name) {
  std::size_t i = 0;
  for (; name[i] != '\0'; ++i)
    if (i >= lower_name.size() || lower(name[i]) != lower_name[i]) return false;
  return i == lower_name.size();
}

// The directory as one spelling: no trailing slash, "." for the current one.
std::string directory_name(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? "." : dir;
}

// A cause that goes away by itself is tried again at every look; the others
// when everything is read again.
bool retried_each_look(PollCause cause) {
  return cause == PollCause::cannot_watch || cause == PollCause::gone;
}

}  // namespace

std::string describe(const DirectoryStatus& status) {
  switch (status.cause) {
    case PollCause::none:
      return "watched (inotify)";
    case PollCause::asked:
      return "polled every pass: --poll";
    case PollCause::no_inotify:
      return std::string("polled every pass: inotify would not start: ") +
             std::strerror(status.error);
    case PollCause::remote:
      return "polled every pass: on " + status.file_system +
             ", a network or user-space file system whose changes inotify may not see";
    case PollCause::no_watch_left:
      return "polled every pass: no inotify watch left (fs.inotify.max_user_watches)";
    case PollCause::cannot_watch:
      return std::string("polled every pass until it can be watched: ") +
             std::strerror(status.error);
    case PollCause::gone:
      return "polled every pass: deleted, moved or replaced; watched again once it is back";
  }
  return "polled every pass";
}

DirectoryWatch::DirectoryWatch(Options options) : options_(std::move(options)) {
  if (!options_.file_system_type) options_.file_system_type = file_system_type;
  if (options_.poll_only) return;
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) fd_error_ = errno;
}

DirectoryWatch::~DirectoryWatch() { close_fd(); }

DirectoryWatch::DirectoryWatch(DirectoryWatch&& other) noexcept { *this = std::move(other); }

DirectoryWatch& DirectoryWatch::operator=(DirectoryWatch&& other) noexcept {
  if (this == &other) return *this;
  close_fd();
  options_ = std::move(other.options_);
  fd_ = std::exchange(other.fd_, -1);
  fd_error_ = other.fd_error_;
  watches_ = other.watches_;
  dirs_ = std::move(other.dirs_);
  dir_index_ = std::move(other.dir_index_);
  dir_of_id_ = std::move(other.dir_of_id_);
  changed_ = std::move(other.changed_);
  marked_ = std::exchange(other.marked_, 0);
  all_watched_ = std::exchange(other.all_watched_, false);
  dirs_of_wd_ = std::move(other.dirs_of_wd_);
  first_news_ = other.first_news_;
  last_read_all_ = other.last_read_all_;
  overflows_ = other.overflows_;
  return *this;
}

void DirectoryWatch::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::size_t DirectoryWatch::directory_for(const std::string& dir) {
  const auto [it, added] = dir_index_.try_emplace(directory_name(dir), dirs_.size());
  if (!added) return it->second;
  Directory& d = dirs_.emplace_back();
  d.status.path = dir.empty() ? it->first : dir;  // as the reader wrote it
  arm(dirs_.size() - 1);
  return dirs_.size() - 1;
}

WatchId DirectoryWatch::new_id(std::size_t directory) {
  dir_of_id_.push_back(directory);
  changed_.push_back(true);  // never read yet
  ++marked_;
  return static_cast<WatchId>(dir_of_id_.size() - 1);
}

WatchId DirectoryWatch::watch_directory(const std::string& dir) {
  const std::size_t d = directory_for(dir);
  const WatchId id = new_id(d);
  dirs_[d].whole.push_back(id);
  return id;
}

WatchId DirectoryWatch::watch_file(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t d = directory_for(dir);
  const WatchId id = new_id(d);
  dirs_[d].names.emplace_back(lower(name), id);
  return id;
}

void DirectoryWatch::arm(std::size_t directory) {
  all_watched_ = false;  // the next look finds out
  Directory& d = dirs_[directory];
  DirectoryStatus& s = d.status;
  s.error = 0;
  s.file_system.clear();
  if (options_.poll_only) {
    s.cause = PollCause::asked;
    return;
  }
  if (fd_ < 0) {
    s.cause = PollCause::no_inotify;
    s.error = fd_error_;
    return;
  }
  const std::optional<long> type = options_.file_system_type(s.path);
  if (!type) {
    s.cause = PollCause::cannot_watch;
    s.error = errno;
    return;
  }
  if (std::optional<std::string> remote = remote_file_system(*type)) {
    s.cause = PollCause::remote;
    s.file_system = *remote;
    return;
  }
  if (options_.most_watches >= 0 && watches_ >= options_.most_watches) {
    s.cause = PollCause::no_watch_left;
    return;
  }
  const int wd = inotify_add_watch(fd_, s.path.c_str(), watched_events);
  if (wd < 0) {
    s.cause = errno == ENOSPC ? PollCause::no_watch_left : PollCause::cannot_watch;
    s.error = errno;
    return;
  }
  // Looked at after the watch is there: a directory replaced in between is
  // told by the watch itself.
  struct stat st {};
  if (::stat(s.path.c_str(), &st) != 0) {
    if (dirs_of_wd_.find(wd) == dirs_of_wd_.end()) inotify_rm_watch(fd_, wd);
    s.cause = PollCause::gone;
    return;
  }
  std::vector<std::size_t>& sharing = dirs_of_wd_[wd];
  if (sharing.empty()) ++watches_;  // two names of one directory share a watch
  sharing.push_back(directory);
  d.wd = wd;
  d.device = st.st_dev;
  d.inode = st.st_ino;
  s.cause = PollCause::none;
}

void DirectoryWatch::disarm(std::size_t directory, PollCause cause) {
  all_watched_ = false;
  Directory& d = dirs_[directory];
  if (d.wd >= 0) {
    auto it = dirs_of_wd_.find(d.wd);
    if (it != dirs_of_wd_.end()) {
      std::erase(it->second, directory);
      if (it->second.empty()) {
        // A watch the kernel dropped itself is gone already; this one is
        // not, and is ended so that it follows the directory no further.
        inotify_rm_watch(fd_, d.wd);
        dirs_of_wd_.erase(it);
        --watches_;
      }
    }
  }
  d.wd = -1;
  d.status.cause = cause;
  mark_all(directory);
}

void DirectoryWatch::mark_all(std::size_t directory) {
  for (WatchId id : dirs_[directory].whole) mark(id);
  for (const auto& [name, id] : dirs_[directory].names) mark(id);
}

void DirectoryWatch::mark(WatchId id) {
  if (changed_[id]) return;
  changed_[id] = true;
  ++marked_;
}

void DirectoryWatch::take_event(int wd, std::uint32_t mask, const char* name) {
  if (mask & IN_Q_OVERFLOW) {
    // Some news was lost: nothing told can be trusted to be all.
    ++overflows_;
    for (std::size_t d = 0; d < dirs_.size(); ++d) mark_all(d);
    return;
  }
  auto it = dirs_of_wd_.find(wd);
  if (it == dirs_of_wd_.end()) return;  // a watch already ended
  if (mask & directory_lost) {
    const std::vector<std::size_t> lost = it->second;
    if (mask & (IN_IGNORED | IN_UNMOUNT)) {
      // The kernel has ended the watch: there is nothing left to remove.
      dirs_of_wd_.erase(it);
      --watches_;
      for (std::size_t d : lost) dirs_[d].wd = -1;
    }
    for (std::size_t d : lost) disarm(d, PollCause::gone);
    return;
  }
  for (std::size_t d : it->second) {
    Directory& dir = dirs_[d];
    for (WatchId id : dir.whole) mark(id);
    if (name[0] == '\0') {
      // The directory itself: its permissions may open or close every file.
      mark_all(d);
      continue;
    }
    for (const auto& [wanted, id] : dir.names)
      if (same_ignoring_case(name, wanted)) mark(id);
  }
}

void DirectoryWatch::read_news(Clock::time_point now) {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[16 * 1024];
  const std::size_t before = marked_;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: all read
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = event.len > 0 ? buffer + at + sizeof(inotify_event) : "";
      take_event(event.wd, event.mask, name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
    if (static_cast<std::size_t>(n) < sizeof buffer - sizeof(inotify_event) - NAME_MAX - 1) break;
  }
  if (!first_news_ && marked_ != before) first_news_ = now;
}

std::optional<DirectoryWatch::Clock::duration> DirectoryWatch::until_settled(
    Clock::time_point now) const {
  if (!first_news_) return std::nullopt;
  const Clock::time_point ready = *first_news_ + options_.settle;
  return ready > now ? ready - now : Clock::duration::zero();
}

std::vector<bool> DirectoryWatch::take(Clock::time_point now, bool* any) {
  read_news(now);
  first_news_.reset();
  const bool read_all = !last_read_all_ || now - *last_read_all_ >= options_.read_all_every;
  if (read_all) last_read_all_ = now;
  // With every directory watched, only a look that reads all has any
  // directory to go over.
  const bool each_directory = read_all || !all_watched_;
  all_watched_ = true;
  for (std::size_t d = 0; d < dirs_.size() && each_directory; ++d) {
    Directory& dir = dirs_[d];
    if (read_all) {
      mark_all(d);
      // A directory whose name now leads elsewhere (a parent renamed, say)
      // tells nothing through the old watch.
      struct stat st {};
      if (dir.status.watched() && (::stat(dir.status.path.c_str(), &st) != 0 ||
                                   st.st_dev != dir.device || st.st_ino != dir.inode))
        disarm(d, PollCause::gone);
    }
    // Polled: read at every look, and when it is watched again, what
    // changed before its watch began is read too.
    if (!dir.status.watched()) {
      mark_all(d);
      if (read_all || retried_each_look(dir.status.cause)) arm(d);
    }
    all_watched_ = all_watched_ && dir.status.watched();
  }
  if (any) *any = marked_ > 0;
  std::vector<bool> taken(changed_.size(), false);
  if (marked_ == 0) return taken;  // nothing to clear
  taken.swap(changed_);
  marked_ = 0;
  return taken;
}

std::vector<DirectoryStatus> DirectoryWatch::directories() const {
  std::vector<DirectoryStatus> all;
  all.reserve(dirs_.size());
  for (const Directory& d : dirs_) all.push_back(d.status);
  return all;
}
