#pragma once
// The outputs of events the command line asks for (--events, --on-event),
// opened before anything is drawn, and what went wrong with them, told on
// standard error.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "outputs/event_outputs.h"
#include "outputs/nonblocking_sink.h"
#include "sessions/output_counts.h"

// The outputs, or nullopt with why when the events file cannot be opened.
// drawn_fd is the terminal being drawn on, -1 for none: the hook's output
// goes to our standard error unless that is the same terminal, and to
// /dev/null then.
std::optional<EventOutputs> open_event_outputs(const CommandLine& line, int drawn_fd,
                                               std::string& why);

class EventProblems;

// How the events file, the hook and our standard error have fared (the
// caller log and the status file are who called's).
OutputsCounts event_counts(const EventOutputs* outputs, const EventProblems& problems);

// What the outputs lost, a line each ("3 lines never reached the events
// file"), in the words the stop tells them in; nothing when nothing was.
std::vector<std::string> losses_of(const OutputsCounts& counts);

// What went wrong while reporting, on standard error. A lasting problem
// comes back every pass with the same words but for its numbers (a byte
// count, a status): it is known by its words without the numbers, told the
// first time, and counted after that; the count is told at the end. One
// that comes back after quiet_spell without it (it had cleared, as far as
// can be told) is told again, with the times it came before. At most
// problems_kept different ones are kept; past that the oldest is forgotten.
// The hook's failures are each told (each is a command that failed).
//
// Standard error is written without waiting (outputs/nonblocking_sink.h): a
// line it cannot take now is dropped and counted, so that a stalled reader
// of our messages never stalls the program.
class EventProblems {
 public:
  static constexpr std::size_t problems_kept = 64;
  static constexpr std::size_t failures_kept = 64;
  static constexpr std::chrono::minutes quiet_spell{10};
  using Clock = std::chrono::steady_clock;

  // Told at once on standard error when told_at_once, else kept for tell().
  // clock: when each problem comes.
  explicit EventProblems(
      bool told_at_once, std::function<Clock::time_point()> clock = [] { return Clock::now(); });
  void add(const std::string& problem);
  void add(const std::vector<std::string>& problems);
  void add(const std::optional<std::string>& problem) {
    if (problem) add(*problem);
  }
  // Each of the hook's failures: told at once, or kept (the last
  // failures_kept of them) for tell().
  void tell_each(const std::vector<std::string>& failures);
  // What was kept, how often each problem came, and what each output lost
  // (counts), on standard error.
  void tell(const OutputsCounts& counts);

  // Lines of ours standard error could not take.
  std::uint64_t messages_dropped() const { return messages_dropped_; }

 private:
  struct Seen {
    std::string key;
    std::string text;
    std::uint64_t times = 1;
    Clock::time_point last;  // when it last came
  };
  void say(const std::string& text);

  bool at_once_;
  std::function<Clock::time_point()> clock_;
  std::optional<NonblockingSink> stderr_;
  std::vector<Seen> seen_;
  std::vector<std::string> kept_;
  std::uint64_t forgotten_ = 0;
  std::uint64_t failures_not_kept_ = 0;
  std::uint64_t messages_dropped_ = 0;
};
