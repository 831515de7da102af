#pragma once
// The events file (--events=FILE): each event appended as one line of JSON
// Lines, so that a reader following the file, or logrotate's copytruncate,
// only ever sees whole lines.
//
// Writing never waits. A reader that stops reading (a FIFO or a pipe whose
// reader is busy or stuck) leaves the lines waiting, up to waiting_limit
// bytes of them, and they go out as it reads again; past that the oldest
// line not yet begun is dropped, and counted. A line once begun is finished
// before any other. A file left ending in a torn line (a crash, a full disk)
// gets a line feed before the next line, so that only the torn line is lost.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "outputs/nonblocking_sink.h"
#include "sessions/output_counts.h"
#include "sessions/session.h"

class EventsFile {
 public:
  static constexpr std::size_t waiting_limit = std::size_t{1} << 20;

  // "-" is standard output, which the file writes to but never closes or
  // reopens. Anything else is opened for appending, made when missing, and
  // refused when it is another user's (outputs/append_open.h). Opening
  // never waits: a FIFO with no reader fails at once.
  static std::optional<EventsFile> open(const std::string& path, std::string& why);

  // Queues the event's line and writes what waits, as far as it goes
  // without waiting; false, with why, when a write failed.
  bool write(const Event& event, std::string& why);
  // Writes what waits, as far as it goes without waiting.
  bool flush(std::string& why);
  // A descriptor to wait on for room while lines wait; -1 when none does.
  int wait_fd() const { return waiting_.empty() ? -1 : out_.fd(); }
  // At stop: waits at most budget for the reader to take what waits; what
  // is still waiting then is dropped.
  void finish(std::chrono::milliseconds budget);
  // Opens the path afresh (after logrotate moved the file away) and writes
  // there from now on; on failure keeps the file it has and says why.
  bool reopen(std::string& why);

  OutputCounts counts() const { return counts_; }
  std::size_t waiting_lines() const { return waiting_.size(); }

 private:
  EventsFile(std::string path, NonblockingSink out)
      : path_(std::move(path)), out_(std::move(out)) {}
  void drop_to_fit(std::size_t incoming);

  std::string path_;
  NonblockingSink out_;
  std::deque<std::string> waiting_;
  std::size_t waiting_bytes_ = 0;
  std::size_t front_done_ = 0;  // bytes of the first waiting line written
  bool look_for_torn_line_ = true;
  OutputCounts counts_;
};
