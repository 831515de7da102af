#pragma once
// The caller log read back into the history at start: what the last-callers
// page, the calls of today and each node's last session need of its last
// caller_log_tail_bytes, and no more.

#include <cstdint>
#include <string>

#include "sessions/caller_history.h"

// Reads the log at path from its end back and seeds history with what
// seeding it every session of the log's last caller_log_tail_bytes, oldest
// first, at now, would leave there: the same recent sessions, the same calls
// of today and sessions left out for beginning after now, and for each node
// the same last session wherever a later logon could take it up. Returns why
// the log could not be read, or empty; a log that is not there has nothing.
//
// It relies on the order the program writes the log in: each line when its
// session ends, so that from the end back each line ends no later than the
// one after it, and each session begins before it ends. A log written while
// the clock went back is read as far as its times say.
std::string read_back_caller_log(const std::string& path, CallerHistory& history, std::int64_t now);
