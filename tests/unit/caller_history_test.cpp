// Who called: the caller history fed events, and seeded from a caller log on
// a real file read back as the program reads it at start.

#include "sessions/caller_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outputs/caller_log.h"
#include "sessions/json_text.h"
#include "tests/support/temp_dir.h"

namespace {

// Days in a zone one hour east of UTC, fixed whatever TZ says.
constexpr std::int64_t zone_offset = 3600;
std::int64_t day_in_zone(std::int64_t t) {
  const std::int64_t local = t + zone_offset;
  return local >= 0 ? local / 86400 : (local - 86399) / 86400;
}
// Local midnight of 2026-12-25 in that zone.
constexpr std::int64_t midnight = 1798156800 - zone_offset;
constexpr std::int64_t hour = 3600;

Session session(int node, const char* first, std::int64_t since, bool seen_start = true) {
  return Session{node, CallerRecord{first, "CALLER", "PERTH, WA", 100, 45}, since, seen_start};
}
FinishedSession finished(Session s, std::int64_t until, EndReason reason = EndReason::ready) {
  return FinishedSession{std::move(s), until, reason};
}
std::string log_line(const FinishedSession& f) { return event_line(logoff_event(f)) + "\n"; }

std::vector<std::string> names(const std::vector<FinishedSession>& sessions) {
  std::vector<std::string> out;
  for (const FinishedSession& f : sessions) out.push_back(f.session.caller.first_name);
  return out;
}

struct ReplayCase {
  const char* name;
  std::string log;
  std::vector<std::string> recent;  // newest first
  int calls_today;                  // at midday of the 25th
};

TEST(CallerLogReplay, OnlyWholeLogoffLinesOfTheTailCount) {
  const FinishedSession ann = finished(session(1, "ANN", midnight + 1 * hour), midnight + 2 * hour);
  const FinishedSession bob = finished(session(2, "BOB", midnight + 2 * hour), midnight + 3 * hour);
  const FinishedSession cat = finished(session(1, "CAT", midnight + 3 * hour), midnight + 4 * hour);
  // Began before midnight, ended after it: a call of yesterday.
  const FinishedSession late =
      finished(session(3, "LATE", midnight - 1 * hour), midnight + 1 * hour);
  const FinishedSession older =
      finished(session(4, "OLDER", midnight - 30 * hour), midnight - 29 * hour);
  const std::string cat_line = log_line(cat);

  const std::vector<ReplayCase> cases = {
      {"empty", "", {}, 0},
      {"whole lines", log_line(ann) + log_line(bob), {"BOB", "ANN"}, 2},
      {"a torn last line, as a power cut leaves it",
       log_line(ann) + log_line(bob) + cat_line.substr(0, cat_line.size() / 2),
       {"BOB", "ANN"},
       2},
      {"a last line that lacks only its line feed",
       log_line(ann) + cat_line.substr(0, cat_line.size() - 1),
       {"ANN"},
       1},
      {"foreign and half-written lines",
       "not json at all\n" + log_line(ann) +
           R"({"time":"x","event":"logon","node":1})"
           "\n" +
           cat_line.substr(0, 40) + "\n" +
           R"({"event":"logoff","node":2})"
           "\n" +
           "[1,2,3]\n" + log_line(bob) + "\xff\xfe\n",
       {"BOB", "ANN"},
       2},
      {"sessions of yesterday and today",
       log_line(older) + log_line(late) + log_line(ann) + log_line(bob) + log_line(cat),
       {"CAT", "BOB", "ANN", "LATE", "OLDER"},
       3},
  };
  for (const ReplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("callers.log", c.log);
    const CallerLogTail tail = read_caller_log(dir / "callers.log");
    EXPECT_EQ(tail.problem, "");
    CallerHistory history(day_in_zone);
    history.seed(tail.sessions);
    EXPECT_EQ(names(history.recent()), c.recent);
    EXPECT_EQ(history.calls_today(midnight + 12 * hour), c.calls_today);
    EXPECT_EQ(history.calls_today(midnight + 36 * hour), 0) << "the next day begins with none";
    EXPECT_TRUE(history.open().empty());
  }
}

TEST(CallerLogReplay, OfAHundredThousandLinesOnlyTheLastMebibyteIsRead) {
  TempDir dir;
  std::string log;
  std::vector<std::size_t> starts;
  for (int i = 0; i < 100000; ++i) {
    starts.push_back(log.size());
    const std::int64_t since = midnight - 100000 * 60 + i * 60;
    log += log_line(finished(session(1 + i % 4, std::to_string(i).c_str(), since), since + 30));
  }
  dir.write("callers.log", log);
  ASSERT_GT(log.size(), 10 * caller_log_tail_bytes);
  // The lines that begin inside the window; the one it cuts is left out.
  std::size_t in_window = 0;
  for (std::size_t start : starts) in_window += start >= log.size() - caller_log_tail_bytes;

  const CallerLogTail tail = read_caller_log(dir / "callers.log");
  EXPECT_EQ(tail.problem, "");
  ASSERT_EQ(tail.sessions.size(), in_window);
  EXPECT_EQ(tail.sessions.front().session.caller.first_name, std::to_string(100000 - in_window));
  EXPECT_EQ(tail.sessions.back().session.caller.first_name, "99999");

  CallerHistory history(day_in_zone);
  history.seed(tail.sessions);
  ASSERT_EQ(history.recent().size(), CallerHistory::recent_kept);
  EXPECT_EQ(history.recent().front().session.caller.first_name, "99999");
  EXPECT_EQ(history.recent().back().session.caller.first_name, "99980");
}

struct EventsCase {
  const char* name;
  std::vector<FinishedSession> seed;
  std::vector<std::vector<Event>> passes;
  std::vector<std::string> open;    // first names, by node
  std::vector<std::string> recent;  // newest first
  int calls_today;                  // at the end of the 25th
  int calls_next_day;               // at 01:00 on the 26th
};

TEST(CallerHistory, FollowsTheTrackersEvents) {
  const Session ann = session(1, "ANN", midnight + 1 * hour);
  const Session bob = session(2, "BOB", midnight + 2 * hour);
  const Session dan = session(3, "DAN", midnight + 2 * hour);
  const Session ann_again = session(1, "ANN", midnight + 5 * hour, false);
  const Session night = session(4, "NIGHT", midnight + 24 * hour + 10);

  const std::vector<EventsCase> cases = {
      {"logons open sessions, listed by node",
       {},
       {{logon_event(bob)}, {logon_event(dan), logon_event(ann)}},
       {"ANN", "BOB", "DAN"},
       {},
       3,
       0},
      {"a logoff moves the session to the front of the finished ones",
       {},
       {{logon_event(ann), logon_event(bob)},
        {logoff_event(finished(ann, midnight + 3 * hour))},
        {logoff_event(finished(bob, midnight + 4 * hour, EndReason::next_caller)),
         logon_event(dan)}},
       {"DAN"},
       {"BOB", "ANN"},
       3,
       0},
      {"a caller already on at start counts from when first seen",
       {},
       {{logon_event(ann_again)}},
       {"ANN"},
       {},
       1,
       0},
      {"a caller on through a restart of the monitor is one call",
       {finished(ann, midnight + 5 * hour, EndReason::stop)},
       {{logon_event(ann_again)}, {logoff_event(finished(ann_again, midnight + 6 * hour))}},
       {},
       {"ANN"},
       1,
       0},
      {"the same caller long after a stop is a new call",
       {finished(ann, midnight + 4 * hour, EndReason::stop)},
       {{logon_event(ann_again)}},
       {"ANN"},
       {"ANN"},
       2,
       0},
      {"another caller on that node after a stop is a new call",
       {finished(bob, midnight + 5 * hour, EndReason::stop)},
       {{logon_event(session(2, "EVE", midnight + 5 * hour, false))}},
       {"EVE"},
       {"BOB"},
       2,
       0},
      {"a call begun after midnight is of the new day",
       {finished(ann, midnight + 2 * hour)},
       {{logon_event(bob)}, {logon_event(night)}},
       {"BOB", "NIGHT"},
       {"ANN"},
       2,
       1},
  };
  for (const EventsCase& c : cases) {
    SCOPED_TRACE(c.name);
    CallerHistory history(day_in_zone);
    history.seed(c.seed);
    for (const std::vector<Event>& pass : c.passes) history.take(pass);
    std::vector<std::string> open;
    for (const Session& s : history.open()) open.push_back(s.caller.first_name);
    EXPECT_EQ(open, c.open);
    EXPECT_EQ(names(history.recent()), c.recent);
    EXPECT_EQ(history.calls_today(midnight + 24 * hour - 1), c.calls_today);
    EXPECT_EQ(history.calls_today(midnight + 25 * hour), c.calls_next_day);
  }
}

// A call that outlives a restart is one session wherever it is shown: open
// from when it began while it lasts, then finished from then, whether the
// history saw the second part end or read it back from the log, where it is
// marked as continuing the first.
TEST(CallerHistory, JoinsACallThatOutlivesARestart) {
  const Session ann = session(1, "ANN", midnight + 1 * hour);
  const FinishedSession stopped = finished(ann, midnight + 5 * hour, EndReason::stop);
  const auto part = [&](std::int64_t since, std::int64_t until, EndReason reason) {
    FinishedSession f = finished(session(1, "ANN", since, false), until, reason);
    f.session.continues = true;
    return f;
  };
  struct Case {
    const char* name;
    std::vector<FinishedSession> seed;
    std::vector<Event> events;
    bool open;  // the call still open at the end
  };
  const std::int64_t back = midnight + 5 * hour + 30;  // the monitor back 30 s later
  const Session on_again = session(1, "ANN", back, false);
  const std::vector<Case> cases = {
      {"taken up, still on", {stopped}, {logon_event(on_again)}, true},
      {"taken up, then gone",
       {stopped},
       {logon_event(on_again), logoff_event(finished(on_again, midnight + 6 * hour))},
       false},
      {"read back from the log",
       {stopped, part(back, midnight + 6 * hour, EndReason::ready)},
       {},
       false},
      {"read back across two restarts",
       {stopped, part(back, midnight + 5 * hour + 600, EndReason::stop),
        part(midnight + 5 * hour + 660, midnight + 6 * hour, EndReason::ready)},
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallerHistory history(day_in_zone);
    history.seed(c.seed);
    for (const Event& e : c.events) {
      if (e.kind == EventKind::logoff) {
        EXPECT_TRUE(history.continues_call(*e.session)) << "its logoff is logged as continuing";
      }
      history.take({e});
    }
    EXPECT_EQ(history.calls_today(midnight + 24 * hour - 1), 1);
    if (c.open) {
      ASSERT_EQ(history.open().size(), 1u);
      EXPECT_EQ(history.open()[0].since, ann.since);
      EXPECT_TRUE(history.open()[0].seen_start);
      EXPECT_TRUE(history.recent().empty()) << "shown once: as on now";
      continue;
    }
    EXPECT_TRUE(history.open().empty());
    ASSERT_EQ(history.recent().size(), 1u) << "shown once: as one finished call";
    const FinishedSession& whole = history.recent()[0];
    EXPECT_EQ(whole.session.since, ann.since);
    EXPECT_TRUE(whole.session.seen_start);
    EXPECT_FALSE(whole.session.continues);
    EXPECT_EQ(whole.until, midnight + 6 * hour);
    EXPECT_EQ(whole.reason, EndReason::ready);
  }
}

// A log written while the clock was a year fast: its session is left out of
// the calls of today, which go on counting the calls of the real today.
TEST(CallerHistory, ASessionDatedAfterNowCountsForNoDay) {
  const std::int64_t now = midnight + 12 * hour;
  CallerHistory history(day_in_zone);
  history.seed(finished(session(1, "ANN", midnight + 1 * hour), midnight + 2 * hour), now);
  history.seed(finished(session(2, "FAST", now + 365 * 24 * hour), now + 366 * 24 * hour), now);
  history.seed(finished(session(1, "BOB", midnight + 3 * hour), midnight + 4 * hour), now);
  history.take({logon_event(session(3, "DAN", now))});
  EXPECT_EQ(history.calls_today(now), 3);
  EXPECT_EQ(history.future_left_out(), 1u);
  EXPECT_EQ(names(history.recent()), (std::vector<std::string>{"BOB", "FAST", "ANN"}));
}

TEST(CallerHistory, KeepsTheLastTwentyNewestFirst) {
  CallerHistory history(day_in_zone);
  std::vector<FinishedSession> seed;
  for (int i = 0; i < 15; ++i)
    seed.push_back(finished(session(1, ("LOG" + std::to_string(i)).c_str(), midnight + i * 60),
                            midnight + i * 60 + 30));
  history.seed(seed);
  for (int i = 0; i < 10; ++i) {
    const Session s = session(2, ("NEW" + std::to_string(i)).c_str(), midnight + hour + i * 60);
    history.take({logon_event(s), logoff_event(finished(s, s.since + 30))});
  }
  const std::vector<FinishedSession>& recent = history.recent();
  ASSERT_EQ(recent.size(), CallerHistory::recent_kept);
  EXPECT_EQ(recent.front().session.caller.first_name, "NEW9");
  EXPECT_EQ(recent[9].session.caller.first_name, "NEW0");
  EXPECT_EQ(recent[10].session.caller.first_name, "LOG14");
  EXPECT_EQ(recent.back().session.caller.first_name, "LOG5");
  EXPECT_EQ(history.calls_today(midnight + 2 * hour), 25);
}

}  // namespace

// In a fleet, node 1 of one board is not node 1 of another: each keeps its
// own session open, and a restart's call is taken up on its own board only.
TEST(CallerHistory, KeepsTheNodesOfEachBoardApart) {
  CallerHistory history(day_in_zone);
  Session alpha = session(1, "ANN", midnight + hour, false);
  alpha.board = "alpha";
  Session beta = session(1, "ANN", midnight + hour, false);
  beta.board = "beta";
  FinishedSession stopped =
      finished(session(1, "ANN", midnight), midnight + hour - 60, EndReason::stop);
  stopped.session.board = "alpha";
  history.seed({stopped});
  history.take({logon_event(alpha), logon_event(beta)});
  ASSERT_EQ(history.open().size(), 2u);
  EXPECT_TRUE(history.continues_call(alpha));
  EXPECT_FALSE(history.continues_call(beta));
  EXPECT_EQ(history.calls_today(midnight + 2 * hour), 2) << "alpha's call was counted at its start";
  history.take({logoff_event(finished(beta, midnight + 2 * hour))});
  ASSERT_EQ(history.open().size(), 1u);
  EXPECT_EQ(history.open()[0].board, "alpha");
  EXPECT_EQ(history.open()[0].since, midnight) << "taken up from its start";
}
