#pragma once
// The events file (--events=FILE): each event appended as one line of JSON
// Lines, in one write, so that a reader following the file, or logrotate's
// copytruncate, only ever sees whole lines.

#include <optional>
#include <string>

#include "sessions/session.h"

class EventsFile {
 public:
  // "-" is standard output, which the file writes to but never closes or
  // reopens. Anything else is opened for appending, made when missing.
  // Opening never waits: a FIFO with no reader fails at once.
  static std::optional<EventsFile> open(const std::string& path, std::string& why);

  EventsFile(EventsFile&& other) noexcept;
  EventsFile& operator=(EventsFile&& other) noexcept;
  EventsFile(const EventsFile&) = delete;
  EventsFile& operator=(const EventsFile&) = delete;
  ~EventsFile();

  // Appends the event's line; false, with why, when it could not be
  // written whole.
  bool write(const Event& event, std::string& why);
  // Opens the path afresh (after logrotate moved the file away) and writes
  // there from now on; on failure keeps the file it has and says why.
  bool reopen(std::string& why);

 private:
  EventsFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  void close_own();

  std::string path_;
  int fd_ = -1;
};
