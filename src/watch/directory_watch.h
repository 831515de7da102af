#pragma once
// Being told what changed in the directories a reader reads. It is handed
// directories, or files (a file's directory is watched for that name alone,
// in any ASCII case, as a board hosted on DOS writes it), and at each look
// says which of them must be read again: those the kernel said changed
// (inotify), every one it cannot trust inotify for (polled: at every look),
// and all of them at least once a minute, so that a notification missed
// costs a minute at most. It knows nothing of what the files mean.
//
// inotify is not trusted for a directory on a network or user-space file
// system, one it runs out of watches for, one deleted, moved or replaced
// (watched again once it is back, told by its device and inode). When the
// kernel's queue overflows, everything is read again.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What a reader asked to be told about: a directory or a file, numbered from
// 0 in the order asked.
using WatchId = int;

// Why a directory is polled rather than watched.
enum class PollCause {
  none,           // watched by inotify
  asked,          // polling was asked for (--poll)
  no_inotify,     // inotify would not start
  remote,         // a network or user-space file system
  no_watch_left,  // the kernel's limit of watches is reached
  cannot_watch,   // not there (yet), or not a directory we may read
  gone,           // deleted, moved or replaced since it was watched
};

struct DirectoryStatus {
  std::string path;  // as first given ("." for the current directory)
  PollCause cause = PollCause::none;
  int error = 0;            // errno, for no_inotify and cannot_watch
  std::string file_system;  // for remote: "nfs", "fuse", ...
  bool watched() const { return cause == PollCause::none; }
};

// "watched (inotify)", or "polled: " and why, for --check.
std::string describe(const DirectoryStatus& status);

class DirectoryWatch {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    bool poll_only = false;  // poll every directory
    // How long after the first news the reader is told, so that a burst of
    // changes (a semaphore and a door file) is read once.
    std::chrono::milliseconds settle{20};
    // Everything is read again at least this often.
    std::chrono::milliseconds read_all_every{60000};
    // statfs's f_type for a directory; the real one when empty. A seam for
    // the tests, which have no network file system at hand.
    std::function<std::optional<long>(const std::string& dir)> file_system_type;
    // At most this many inotify watches (-1: as many as the kernel gives):
    // the tests' way of running out without changing the system's limit.
    int most_watches = -1;
  };

  explicit DirectoryWatch(Options options);
  DirectoryWatch() : DirectoryWatch(Options{}) {}
  ~DirectoryWatch();
  DirectoryWatch(DirectoryWatch&& other) noexcept;
  DirectoryWatch& operator=(DirectoryWatch&& other) noexcept;
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Any change in dir. "" is the current directory.
  WatchId watch_directory(const std::string& dir);
  // A change to the file at path: created, removed, renamed, written and
  // closed, modified, or its permissions.
  WatchId watch_file(const std::string& path);

  // Readable when the kernel has news; -1 when no directory is watched.
  int fd() const { return fd_; }
  // Reads the kernel's news without waiting.
  void read_news(Clock::time_point now);
  // How long until the news read has settled and the reader should look
  // (zero: now); nothing when there is no news.
  std::optional<Clock::duration> until_settled(Clock::time_point now) const;

  // A look: reads the news, then says, by WatchId, what must be read again
  // now, and forgets it; any, when given, says whether anything is. The
  // first look says everything.
  std::vector<bool> take(Clock::time_point now, bool* any = nullptr);

  // Each directory watched or polled, and why, in the order first asked.
  std::vector<DirectoryStatus> directories() const;
  // How often the kernel's queue has overflowed.
  int overflows() const { return overflows_; }

 private:
  struct Directory {
    DirectoryStatus status;
    int wd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<WatchId> whole;                          // any change
    std::vector<std::pair<std::string, WatchId>> names;  // lower-case name
  };

  std::size_t directory_for(const std::string& dir);
  WatchId new_id(std::size_t directory);
  void arm(std::size_t directory);
  void disarm(std::size_t directory, PollCause cause);
  void mark_all(std::size_t directory);
  void mark(WatchId id);
  void take_event(int wd, std::uint32_t mask, const char* name);
  void close_fd();

  Options options_;
  int fd_ = -1;
  int fd_error_ = 0;  // why inotify would not start
  int watches_ = 0;
  std::vector<Directory> dirs_;
  // Each directory's index in dirs_, by its one spelling (directory_name).
  std::unordered_map<std::string, std::size_t> dir_index_;
  std::vector<std::size_t> dir_of_id_;
  std::vector<bool> changed_;
  std::size_t marked_ = 0;  // of changed_ that are true
  // Every directory was watched at the end of the last look, and none has
  // been given up since.
  bool all_watched_ = false;
  std::unordered_map<int, std::vector<std::size_t>> dirs_of_wd_;
  std::optional<Clock::time_point> first_news_;
  std::optional<Clock::time_point> last_read_all_;
  int overflows_ = 0;
};
