#pragma once
// How each output has fared since the start, as plain counts: what the stop
// reports, the status file shows (and --check reads back from it), and the
// metrics export.

#include <cstdint>
#include <optional>

struct OutputCounts {
  // Lines or events that never reached the output whole: dropped from a
  // full queue, left over at stop, or lost in a write that failed.
  std::uint64_t dropped = 0;
  // Writes (or, for the hook, commands) that failed.
  std::uint64_t failed = 0;
  bool operator==(const OutputCounts&) const = default;
};

// Each output asked for, by name; nullopt for one not asked for.
struct OutputsCounts {
  std::optional<OutputCounts> events;       // --events
  std::optional<OutputCounts> hook;         // --on-event
  std::optional<OutputCounts> log;          // --log
  std::optional<OutputCounts> status_file;  // --status-file
  // Lines of our own messages that standard error could not take.
  std::uint64_t messages_dropped = 0;
  bool operator==(const OutputsCounts&) const = default;
};
