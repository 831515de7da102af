// Who called, opened over a real log: reading only the lines that can show
// gives the very history that reading all of them gives.

#include "app/who_called.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>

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
  // Lines that only count, far enough from the end for none of them to
  // show, where a plain reading could count otherwise than JSON: each odd
  // line among plain ones of today, and then 25 more of today.
  const auto at = [&](int second) { return std::min(midnight + second, now); };
  const auto line_of = [](Session s, std::int64_t until, EndReason reason) {
    return event_line(logoff_event({std::move(s), until, reason})) + "\n";
  };
  const CallerRecord pat{"PAT", "Y", "PERTH", 10, 20};
  Session stopped{3, pat, at(100), true};
  Session taken_up{3, pat, at(130), false};  // by an earlier run, its logoff unmarked
  Session goes_on{4, pat, at(200), true};
  Session went_on{4, pat, at(230), false, true};  // "continues"
  Session escaped{1, CallerRecord{"JAN \"until\":\"1999-01-01T00:00:00Z\"", "\\", {}, {}, {}},
                  at(300), true};
  Session pc_text{2, CallerRecord{"J\x8eRG", "\x81", "K\x94LN", {}, {}}, at(310), true};
  Session on_board{2, pat, at(320), true, false, "east"};
  Event fleet_logoff = logoff_event({on_board, at(330), EndReason::ready});
  fleet_logoff.board = "east";
  Session tomorrow{1, pat, now + 86400, true};
  std::string odd_lines =
      line_of(stopped, at(120), EndReason::stop) + line_of(taken_up, at(140), EndReason::ready) +
      line_of(goes_on, at(210), EndReason::stop) + line_of(went_on, at(240), EndReason::ready) +
      line_of(escaped, at(305), EndReason::off_hook) +
      line_of(pc_text, at(315), EndReason::next_caller) + event_line(fleet_logoff) + "\n" +
      line_of(tomorrow, now + 86400 + 60, EndReason::ready) +
      "{\"time\":\"2026-12-25T21:14:03Z\",\"event\":\"stop\"}\n" +
      logoff_line(2, "YESTERDAY", midnight - 90, midnight - 30) +
      logoff_line(1, "TORN", at(400), at(410)).substr(0, 90) + "\n" +
      logoff_line(1, "SPACED", at(420), at(430)).insert(1, " ");
  std::string last_today;
  for (int i = 0; i < 25; ++i)
    last_today += logoff_line(1 + i % 4, "LAST" + std::to_string(i), at(500 + i), at(500 + i));
  // A call that outlived a restart, its parts on either side of the last 20
  // sessions that do not continue a call: the first only counts, the second
  // joins it.
  Session before_cut{4, pat, at(600), true};
  Session after_cut{4, pat, at(700), false, true};
  std::string across_the_cut = line_of(before_cut, at(610), EndReason::stop) +
                               logoff_line(1, "AT", at(620), at(630)) +
                               line_of(after_cut, at(710), EndReason::ready);
  for (int i = 0; i < 19; ++i)
    across_the_cut += logoff_line(1 + i % 2, "END" + std::to_string(i), at(800 + i), at(800 + i));
  const Case cases[] = {
      {"only old calls", old_calls},
      {"old calls, a node's last long before, then today's",
       node_four_long_ago + old_calls + today},
      {"foreign and torn lines among them", "not json\n" + old_calls.substr(0, 5000) +
                                                "{\"event\":\"logoff\"}\n" +
                                                old_calls.substr(5000) + today + "{\"time\":"},
      {"calls on either side of midnight", old_calls + around_midnight},
      {"more calls today than the page shows", old_calls + around_midnight + busy_today},
      {"odd lines among today's that only count", busy_today + odd_lines + last_today},
      {"odd lines among today's that show", busy_today + last_today + odd_lines},
      {"a call's two parts on either side of the last 20", busy_today + across_the_cut},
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
    whole.seed(read_caller_log(dir / "callers.log").sessions, now);
    EXPECT_EQ(who->history().recent(), whole.recent());
    EXPECT_EQ(who->history().calls_today(now), whole.calls_today(now));
    EXPECT_EQ(who->history().future_left_out(), whole.future_left_out());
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
