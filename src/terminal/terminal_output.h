#pragma once
// Output to the user's terminal that never waits for it. Bytes are queued and
// written as the terminal takes them, on a descriptor that does not block: a
// terminal that stops reading (a dead ssh link, a stalled serial line) holds
// up nothing but itself. After the stall limit (30 s unless told otherwise)
// in which it took nothing the output gives up, as it does on any write
// error.

#include <cstdint>
#include <string>
#include <string_view>

class TerminalOutput {
 public:
  static constexpr int default_stall_limit_ms = 30000;

  // Writes go to fd. A terminal is opened again, for a description of our
  // own that can be made non-blocking without touching the shell's; other
  // outputs that could block are made non-blocking until close().
  explicit TerminalOutput(int fd, int stall_limit_ms = default_stall_limit_ms);
  ~TerminalOutput() { close(); }
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Puts the descriptor back as it was found.
  void close();
  // The output is the shell's for a while (the program is in the
  // background): a shared description gets its flags back. A signal
  // handler does the same when the program is stopped.
  void give_back();
  // The output is ours again: a shared description is made non-blocking
  // again; after time away (stopped, or in the background), that time
  // counts as no stall.
  void take_back(bool after_time_away);

  // The descriptor written to, which never blocks (for a signal handler's
  // last words too).
  int fd() const { return fd_; }
  // The flags fd had before we made it non-blocking, or -1 when we did not.
  int shared_flags() const { return shared_flags_; }

  // Queues bytes, to be written by write_some.
  void queue(std::string_view bytes);
  // Queues bytes and writes what the terminal takes at once.
  void send(std::string_view bytes);
  // Writes more of the queue with one write, as much as the terminal takes
  // now; false when it took nothing. A write that a signal cut short ends
  // there: the caller looks whose the terminal is before it writes again.
  bool write_some();
  bool pending() const { return head_ < queue_.size(); }

  // Milliseconds until the output gives up on a terminal that takes nothing,
  // or -1 while nothing is waiting to be written.
  int ms_until_give_up() const;
  // Gives up once the stall limit has passed; true when it has failed.
  bool check_stall();

  // Writes bytes ahead of anything queued, failed or not, as far as the
  // terminal takes them now. A terminal that takes nothing has the output it
  // holds unsent thrown away first, to make room: for the sequence that puts
  // it back as the program ends.
  void last_words(std::string_view bytes);

  // The errno value that ended the output (ETIMEDOUT for a terminal that
  // took nothing for too long), or 0 while it works.
  int error() const { return error_; }
  bool failed() const { return error_ != 0; }

 private:
  void fail(int error);

  int fd_ = -1;
  int own_fd_ = -1;        // our own description of the terminal, when opened
  int shared_flags_ = -1;  // the flags to put back on fd, when we changed them
  int stall_limit_ms_;
  std::string queue_;
  std::size_t head_ = 0;          // queue_ before head_ is written
  std::int64_t progress_ms_ = 0;  // when the terminal last took something
  int error_ = 0;
};

// Milliseconds on a clock that never jumps.
std::int64_t monotonic_ms();

// Writes text to fd as far as it goes now, without waiting (a terminal that
// has stopped reading loses it).
void write_without_waiting(int fd, std::string_view text);
