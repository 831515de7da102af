#pragma once
// --last: the last finished sessions of the caller log (--log) as a plain
// text table, newest first, for a sysop at a shell or a script's mail.

#include <cstddef>
#include <string>
#include <vector>

#include "sessions/session.h"

// The last sessions shown when --last gives no number.
constexpr int last_default_count = 20;

// The table of sessions, newest first as given: a heading line, then one
// line each with the local date and time the session began, the node, the
// caller's name, location and security level, and the whole minutes on.
// Caller text is shown as the PC shows it, as UTF-8: no byte of it reaches
// the terminal as a control.
std::string last_callers_table(const std::vector<FinishedSession>& newest_first);

// Prints the last count sessions of the log at log_path; 0, or 1 when the log
// cannot be read (the reason on standard error).
int run_last(const std::string& log_path, int count);
