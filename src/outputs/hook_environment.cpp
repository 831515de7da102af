/*
 * Builds the NAME=value list a command is started with: the inherited entries come first, then the
 * variables drawn from one event, with its JSON line last. Which variables appear depends on the
 * event's kind and on which of its fields are filled. current_environment copies this process's
 * own variables into the same form, so its result can serve as the inherited list.
 */
#include "outputs/hook_environment.h"

#include <unistd.h>

#include <string_view>

#include "console/printable.h"
#include "sessions/event_words.h"
#include "sessions/local_time.h"

namespace {

constexpr std::string_view prefix = "NODEWATCH_";

}  // namespace

std::vector<std::string> hook_environment(const Event& event, const std::string& line,
                                          const std::vector<std::string>& inherited) {
  std::vector<std::string> env;
  // substr stops at the end of an entry shorter than the prefix, so such an entry compares unequal
  // and is kept.
  for (const std::string& entry : inherited)
    if (std::string_view(entry).substr(0, prefix.size()) != prefix) env.push_back(entry);
  auto set = [&](std::string_view name, const std::string& value) {
    env.push_back(std::string(prefix) + std::string(name) + "=" + value);
  };

  set("EVENT", event_word(event.kind));
  set("TIME", rfc3339_local(event.time));
  // Only in a fleet's events (--remote), as in their lines.
  if (!event.board.empty()) set("BOARD", event.board);
  switch (event.kind) {
    case EventKind::state:
      set("NODE", std::to_string(event.node));
      set("STATE", state_word(event.state));
      set("PREVIOUS", state_word(event.previous));
      if (!event.word.empty()) set("WORD", cp437_glyphs(event.word));
      break;
    case EventKind::logon:
    case EventKind::logoff:
      set("NODE", std::to_string(event.node));
      // Without a session, a logon or logoff still tells its NODE but nothing about the caller.
      if (event.session) {
        const Session& session = *event.session;
        set("FIRST_NAME", cp437_glyphs(session.caller.first_name));
        set("LAST_NAME", cp437_glyphs(session.caller.last_name));
        // A field the board does not keep is left out of the environment.
        const CallerRecord& c = session.caller;
        if (c.location) set("LOCATION", cp437_glyphs(*c.location));
        // Presence is tested, not the value: a level or a minutes count of 0 is still set, as "0".
        if (c.security_level) set("SECURITY_LEVEL", std::to_string(*c.security_level));
        if (c.minutes_left) set("MINUTES_LEFT", std::to_string(*c.minutes_left));
        set("SINCE", rfc3339_local(session.since));
        if (event.kind == EventKind::logoff) {
          set("UNTIL", rfc3339_local(event.until));
          set("SECONDS", std::to_string(seconds_on(session.since, event.until)));
          set("REASON", reason_word(event.reason));
        }
      }
      break;
    // These kinds add nothing of their own to EVENT, TIME, BOARD and JSON.
    case EventKind::start:
    case EventKind::stop:
      break;
  }
  set("JSON", line);
  return env;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> env;
  // environ itself can be null, as after clearenv().
  for (char** entry = environ; entry && *entry; ++entry) env.emplace_back(*entry);
  return env;
}
