#pragma once
// Finding the watched files. A name that is absent as written still matches a
// file in the same directory whose name differs only in ASCII case, as a board
// hosted on DOS writes them ("RAREADY.1"). Each watched directory is read at
// most once a pass, and only the entries that match a watched name are kept.

#include <cstddef>
#include <string>

#include "config/text_file.h"

// Makes path one of the watched names; the directory part is taken as it is.
void lookup_watch(const std::string& path);
// Forgets what the watched directories held: called at the start of a pass.
void lookup_new_pass();
// Forgets the watched names too.
void lookup_reset();

// The file is there, regular and opens for reading.
bool file_present(const std::string& path);
// Opens the file, under its name as written or as it was found.
TextFile open_watched(const std::string& path, std::size_t read_limit);

// What stands at a watched name, told apart for the sysop: file_present is
// true exactly when it is present.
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
// Looks path up as file_present does: the name as written, then, when nothing
// is there, a name that differs only in case (one that is present first).
FoundFile find_watched(const std::string& path);
