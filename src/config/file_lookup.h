#pragma once
// Finding the watched files. A name that is absent as written still matches a
// file in the same directory whose name differs only in ASCII case, as a board
// hosted on DOS writes them ("RAREADY.1"). Each watched directory is read at
// most once a pass, and only the entries that match a watched name are kept;
// once it is read, a name it does not hold in any case is absent without
// another look, and one it lists as a regular file only needs to open, so
// that a board of many nodes tests its absent names once a pass, in the
// listing.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/text_file.h"

// What stands at a watched name, told apart for the sysop: present is true
// exactly when it is present.
enum class FileState {
  present,      // a regular file that opens for reading
  absent,       // nothing there, or a symlink that leads nowhere
  not_regular,  // a directory, FIFO, device, ...
  unreadable,   // there, but it does not open (permissions, a symlink loop, ...)
};
struct FoundFile {
  std::string path;  // the name as written, or the one that differs only in case
  FileState state;
};

class FileLookup {
 public:
  // Makes path one of the watched names; the directory part is taken as it
  // is. A character at case_kept (an index into path, within its file name)
  // is matched as written, where its case tells one file from another.
  void watch(const std::string& path, std::optional<std::size_t> case_kept = std::nullopt);
  // Forgets what the watched directories held: called at the start of a pass.
  void new_pass();
  // Forgets what the directory of path held: one told of a change.
  void forget_directory_of(const std::string& path);

  // The file is there, regular and opens for reading.
  bool present(const std::string& path);
  // Opens the file, under its name as written or as it was found;
  // as_written, when given, says which.
  TextFile open(const std::string& path, std::size_t read_limit, bool* as_written = nullptr);
  // Looks path up as present() does: the name as written, then, when nothing
  // is there, a name that differs only in case (one that is present first).
  FoundFile find(const std::string& path);

 private:
  // A watched file name: lower case, but for the character at case_kept,
  // which is as written.
  struct WantedName {
    std::string lower;
    std::optional<std::size_t> case_kept;
    bool matches(const char* entry) const;
  };
  struct WatchedDir {
    std::string prefix;  // as written before the file name: "" or ends in '/'
    std::vector<WantedName> want;
    // Each wanted name's index in want, by its name in lower case.
    std::unordered_map<std::string, std::vector<std::size_t>> by_lower;
    bool listed = false;        // read in this pass
    bool listed_whole = false;  // and read to its end
    // An entry of the directory: its name, and its type as the listing
    // gave it (DT_REG, or DT_UNKNOWN where the file system does not say).
    struct Entry {
      std::string name;
      unsigned char type;
    };
    // For each wanted name, the entries that match it, a few at most.
    std::vector<std::vector<Entry>> found;
    // The index in want of a watched name, as written.
    std::optional<std::size_t> wanted_index(const std::string& name) const;
  };
  WatchedDir* find_dir(const std::string& prefix);
  // What this pass's listing of path's directory says of it: nothing that
  // matches its name in any case (there is nothing there to look at), a
  // regular file under the name as written, or neither (not listed in this
  // pass, or something else).
  enum class Listed { absent, regular, unknown };
  Listed listed_as(const std::string& path);
  template <typename Use>
  bool each_case_variant(const std::string& path, Use use);
  static WantedName wanted_name(const std::string& name, std::optional<std::size_t> case_kept);

  // One entry a directory, made when its first name is watched, and each
  // one's index by its prefix.
  std::vector<WatchedDir> dirs_;
  std::unordered_map<std::string, std::size_t> dir_index_;
};
