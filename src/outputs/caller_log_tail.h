#pragma once
// Reading the caller log back at start: only its last MiB, whatever the
// file's size, and of that only the complete lines. A line cut by the start
// of that window, or torn at the end by a crash or a power cut, is left out.
// What a line holds is for the caller's parse function to say, so foreign
// lines fall out there.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/session.h"

// How much of the end of the log is read at most.
constexpr std::size_t caller_log_tail_bytes = std::size_t{1} << 20;

// The longest line read back. A logoff line of the longest door-file texts,
// every byte escaped, is a few KiB; anything longer is not one of ours.
constexpr std::size_t caller_log_longest_line = std::size_t{64} << 10;

// Each complete line of the last `limit` bytes of path, in order, without its
// line feed; empty lines, and lines longer than `longest`, are skipped. The
// window is read in pieces through one buffer of longest + 1 bytes, so that
// reading it back takes that much memory however large the window; the lines
// are views into that buffer, valid only during the call. Returns why the
// file could not be read, or empty; a file that is not there has no lines
// and is no fault. Opening never blocks, and only a regular file is read.
std::string for_each_tail_line(const std::string& path, std::size_t limit,
                               const std::function<void(std::string_view line)>& line,
                               std::size_t longest = caller_log_longest_line);

// Each complete line of path from the end back, newest first, without its
// line feed and with the offset it begins at, until line returns false or
// the first line that begins in the last `limit` bytes has been given. Empty
// lines, lines longer than `longest`, and a last line without its line feed
// (torn while being written) are skipped. It reads backwards through one
// buffer of longest + 1 bytes, so that it costs as much as the lines taken,
// whatever the file's size; the lines are views into that buffer, valid only
// during the call. Returns why the file could not be read, or empty; a file
// that is not there has no lines and is no fault.
using LineFromEnd = std::function<bool(std::string_view line, std::size_t at)>;
std::string for_each_line_from_end(const std::string& path, const LineFromEnd& line,
                                   std::size_t limit = SIZE_MAX,
                                   std::size_t longest = caller_log_longest_line);

// A line of the log made into a finished session, or nothing for a line that
// is not one.
using FinishedSessionParser = std::function<std::optional<FinishedSession>(std::string_view)>;

struct CallerLogTail {
  std::vector<FinishedSession> sessions;  // in the log's order, oldest first
  std::string problem;                    // why the log could not be read, or empty
};

CallerLogTail read_caller_log_tail(const std::string& path, const FinishedSessionParser& parse,
                                   std::size_t limit = caller_log_tail_bytes);
