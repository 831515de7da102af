#pragma once
// What the hook (--on-event) is told of an event through its environment:
// NODEWATCH_EVENT, NODEWATCH_TIME and the others the event has, and
// NODEWATCH_JSON, its whole line. A variable for a field the event lacks is
// left unset, even when nodewatch itself was started with it.

#include <string>
#include <vector>

#include "sessions/session.h"

// The inherited environment, as NAME=value strings, without any NODEWATCH_
// variable, then the event's variables. Text from a door file is in UTF-8
// with each control byte shown as the PC's glyph for it, so no value holds
// a control character; line is the event's JSON line, without its line feed.
std::vector<std::string> hook_environment(const Event& event, const std::string& line,
                                          const std::vector<std::string>& inherited);

// This process's environment, as NAME=value strings.
std::vector<std::string> current_environment();
