#pragma once
// A call that outlives a restart: the monitor stops (its open sessions are
// logged with reason stop), starts again, and finds the same caller still on
// the same node. That is one call, not two. The log keeps both parts (the
// second marked "continues"), and every reader joins them: the history, the
// last-callers page, the status file and --last.

#include <cstdint>

#include "sessions/session.h"

// How long a monitor may be down for the call it finds on to be the one it
// stopped watching: time for an upgrade or a reboot, not for a new call.
constexpr std::int64_t restart_gap_seconds = 15 * 60;

// Whether later, a session on its node, takes up earlier: the same node and
// caller, later not seen from its start, and earlier ended by a stop at most
// restart_gap_seconds before later was first seen.
inline bool takes_up(const FinishedSession& earlier, const Session& later) {
  return !later.seen_start && earlier.reason == EndReason::stop &&
         same_node(earlier.session, later) && same_caller(earlier.session.caller, later.caller) &&
         later.since >= earlier.until && later.since - earlier.until <= restart_gap_seconds;
}

// The call of which earlier and later are the parts: from earlier's start,
// as later saw the caller, to later's end and for its reason.
inline FinishedSession joined(const FinishedSession& earlier, const FinishedSession& later) {
  FinishedSession whole = later;
  whole.session.since = earlier.session.since;
  whole.session.seen_start = earlier.session.seen_start;
  whole.session.continues = earlier.session.continues;
  return whole;
}
