#pragma once
// The who's-online status file, replaced whole: the new document goes into a
// temporary file beside it, which is synced and then renamed over it, so that
// a reader (a web server) finds either the old document or the new one,
// never part of one, and never no file.

#include <string>
#include <string_view>

// Replaces the file at path with text. Returns why it could not, or empty;
// on failure the file is as it was and no temporary file is left.
std::string replace_file_atomically(const std::string& path, std::string_view text);

// Whether the status file at path can be written: its directory is there
// and takes a new file (a temporary one is made and removed again), and path
// itself is no directory. Why not (to follow the path in a message), or
// empty. Checked at start, so that a
// monitor whose page could never update says so instead of running on.
std::string check_status_file_writable(const std::string& path);
