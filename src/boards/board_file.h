#pragma once
// Reading a board's files as the board goes on writing them: opened for
// reading only (never for writing, never locked), never blocking, only a
// regular file, closed in the same call. Bytes are read whole or not at all,
// and bytes that differ between two reads are read once more.

#include <cstddef>
#include <cstdint>
#include <string>

enum class ReadOutcome {
  read,        // the bytes asked for, the same in two reads
  missing,     // no such file
  unreadable,  // there, but not a regular file that opens for reading, or a read failed
  short_file,  // the file ends before the bytes asked for
  unsettled,   // still changing after a third read
};

struct FileBytes {
  ReadOutcome outcome = ReadOutcome::missing;
  std::string bytes;       // when read: the bytes asked for
  std::uint64_t size = 0;  // the file's size when it opened
  int error = 0;           // errno, when unreadable
};

// The whole file, when it is no longer than limit bytes; a longer one reads
// as its first limit bytes. Read twice; when the two differ, read a third
// time and taken only when it matches the second.
FileBytes read_whole_file(const std::string& path, std::size_t limit);

// length bytes at offset, read as read_whole_file reads.
FileBytes read_file_range(const std::string& path, std::uint64_t offset, std::size_t length);

// The size of a regular file; -1 when there is none.
std::int64_t regular_file_size(const std::string& path);
// Whether path names a directory (or a link to one).
bool is_directory(const std::string& path);

// Why a read gave no bytes, for the sysop: "is missing", "cannot be read: ...",
// "is shorter than a whole record", "kept changing while it was read".
std::string read_problem(const std::string& path, const FileBytes& bytes);
