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
