#pragma once
// The caller log, appended to: one finished session a line. Each line goes
// out in one write on a descriptor opened with O_APPEND, so that lines from
// any number of writers, and a reader following the file, only ever meet
// whole lines; each is synced to the disk before the next, so that a session
// once written survives a crash or a power cut. Reopening (on SIGHUP, after
// logrotate moved the file away) starts a new file at the same path.
//
// One program writes a log: the writer holds a write lock on the whole file
// (fcntl), and a second one is refused at open, told the first one's pid.
// Readers take no lock. A file that ends in a torn line (a crash, a full
// disk) gets a line feed before the next line, so that only the torn line
// is lost. The file is opened as outputs/append_open.h says.

#include <string>
#include <string_view>

class CallerLogAppender {
 public:
  explicit CallerLogAppender(std::string path) : path_(std::move(path)) {}
  ~CallerLogAppender();
  CallerLogAppender(const CallerLogAppender&) = delete;
  CallerLogAppender& operator=(const CallerLogAppender&) = delete;

  // Opens the file, making it when it is not there. Returns why it could
  // not, or empty.
  std::string open();
  // Opens the path anew. When that fails, the file open before stays open
  // and the reason is returned; when the lock cannot be kept (another
  // writer took it meanwhile), neither stays open.
  std::string reopen();
  // Appends line and its line feed, then syncs. The line must hold no line
  // feed of its own. Returns why it could not, or empty.
  std::string append(std::string_view line);

  bool is_open() const { return fd_ >= 0; }

 private:
  std::string path_;
  int fd_ = -1;
  bool look_for_torn_line_ = true;
};
