// Who called, opened over a real log: reading only the lines that can show
// gives the very history that reading all of them gives.

#include "app/who_called.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "sessions/json_text.h"
#include "sessions/local_time.h"
#include "tests/support/temp_dir.h"

namespace {

std::string logoff_line(int node, const std::string& first, std::int64_t since, std::int64_t until,
                        EndReason reason = EndReason::ready) {
  const Session s{node, CallerRecord{first, "X", "PERTH", 10, 20}, since, true};
  return event_line(logoff_event({s, until, reason})) + "\n";
}

TEST(WhoCalled, ReadsBackWhatReadingTheWholeTailWouldGive) {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t month = 30 * 86400;
  struct Case {
    const char* name;
    std::string log;
  };
  std::string old_calls, node_four_long_ago;
  for (int i = 0; i < 300; ++i)
    old_calls += logoff_line(1 + i % 3, "OLD" + std::to_string(i), now - month + i * 600,
                             now - month + i * 600 + 300);
  node_four_long_ago =
      logoff_line(4, "FOUR", now - 2 * month, now - 2 * month + 60, EndReason::stop);
  const std::string today = logoff_line(2, "TODAY", now - 120, now - 60);
  // Today's first second, and calls on either side of it.
  const std::int64_t midnight = local_day_start(now);
  const std::string around_midnight =
      logoff_line(1, "LATE", midnight - 600, midnight + 30) +
      logoff_line(2, "EVE", midnight - 900, midnight - 1) +
      logoff_line(3, "FIRST", midnight, std::max(midnight, now - 30));
  std::string busy_today;
  for (int i = 0; i < 60; ++i)
    busy_today += logoff_line(1 + i % 2, "BUSY" + std::to_string(i), midnight + i, midnight + i);
  const Case cases[] = {
      {"only old calls", old_calls},
      {"old calls, a node's last long before, then today's",
       node_four_long_ago + old_calls + today},
      {"foreign and torn lines among them", "not json\n" + old_calls.substr(0, 5000) +
                                                "{\"event\":\"logoff\"}\n" +
                                                old_calls.substr(5000) + today + "{\"time\":"},
      {"calls on either side of midnight", old_calls + around_midnight},
      {"more calls today than the page shows", old_calls + around_midnight + busy_today},
      {"a line of ours written with other spacing",
       old_calls +
           "{\"time\": \"2026-12-25T21:14:03Z\", \"event\": \"logoff\", \"node\": 3, \"caller\": "
           "{\"first_name\": \"SPACED\", \"last_name\": \"\", \"location\": \"\", "
           "\"security_level\": 1, \"minutes_left\": 1}, \"since\": \"2026-12-25T21:00:00Z\", "
           "\"until\": \"2026-12-25T21:14:03Z\", \"seconds\": 843, \"seen_start\": true, "
           "\"reason\": \"ready\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("callers.log", c.log);
    std::string why;
    std::optional<WhoCalled> who = WhoCalled::open({dir / "callers.log", {}, false}, why);
    ASSERT_TRUE(who) << why;

    CallerHistory whole(local_day);
    whole.seed(read_caller_log(dir / "callers.log").sessions);
    EXPECT_EQ(who->history().recent(), whole.recent());
    EXPECT_EQ(who->history().calls_today(now), whole.calls_today(now));
    // A caller already on at start goes on the call the log stopped on.
    const Session four_again{4, CallerRecord{"FOUR", "X", "PERTH", 10, 20}, now, false};
    Event logon;
    logon.kind = EventKind::logon;
    logon.node = 4;
    logon.session = four_again;
    whole.take({logon});
    who->take({logon}, Board{}, now);
    EXPECT_EQ(who->history().calls_today(now), whole.calls_today(now));
  }
}

}  // namespace
