#pragma once
// The outputs of events the command line asks for (--events, --on-event),
// opened before anything is drawn, and what went wrong with them, told on
// standard error.

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "outputs/event_outputs.h"

// The outputs, or nullopt with why when the events file cannot be opened.
// drawn_fd is the terminal being drawn on, -1 for none: the hook's output
// goes to our standard error unless that is the same terminal, and to
// /dev/null then.
std::optional<EventOutputs> open_event_outputs(const CommandLine& line, int drawn_fd,
                                               std::string& why);

// What went wrong while reporting events, each told once.
class EventProblems {
 public:
  // Told at once on standard error when told_at_once, else kept for tell().
  explicit EventProblems(bool told_at_once) : at_once_(told_at_once) {}
  void add(const std::string& problem);
  void add(const std::vector<std::string>& problems);
  void add(const std::optional<std::string>& problem) {
    if (problem) add(*problem);
  }
  // What was kept, and the events the hook dropped, on standard error.
  void tell(std::size_t dropped);

 private:
  bool at_once_;
  std::vector<std::string> seen_;
  std::vector<std::string> kept_;
};
