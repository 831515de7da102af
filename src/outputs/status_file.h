#pragma once
// The who's-online status file, replaced whole: the new document goes into a
// temporary file beside it, which is synced and then renamed over it, so that
// a reader (a web server) finds either the old document or the new one,
// never part of one, and never no file.

#include <string>
#include <string_view>

// The status file's mode when none is asked for: a web server running as
// another user must read it.
constexpr unsigned default_status_mode = 0644;

// Replaces the file at path with text, the new file having mode (its read
// and write bits, whatever the umask). Returns why it could not, or empty;
// on failure the file is as it was and no temporary file is left.
std::string replace_file_atomically(const std::string& path, std::string_view text,
                                    unsigned mode = default_status_mode);

// Whether the status file at path can be written: its directory is there
// and takes a new file (a temporary one is made and removed again), and path
// itself is no directory. Why not (to follow the path in a message), or
// empty. Checked at start, so that a
// monitor whose page could never update says so instead of running on.
std::string check_status_file_writable(const std::string& path);
