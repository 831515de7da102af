#pragma once
// Who called: the sessions open now, the last finished ones, newest first,
// and how many calls began today. A plain value fed the tracker's events
// and, at start, the sessions read back from the caller log. It has no clock
// of its own: the local day a time falls on comes from the function it is
// given, so that tests fix the time zone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "sessions/session.h"

// The local calendar day of a time (seconds since the epoch), as a number
// that grows by one a day: sessions/local_time.h's local_day.
using DayOf = std::function<std::int64_t(std::int64_t seconds)>;

class CallerHistory {
 public:
  // How many finished sessions it keeps.
  static constexpr std::size_t recent_kept = 20;

  explicit CallerHistory(DayOf day_of);

  // Sessions read back from the caller log, oldest first, before any event:
  // all at once, or one at a time as the log is read.
  // A session that began after now (a log written while the clock was
  // fast) is left out of the calls of today, and counted in
  // future_left_out(); it is still among the recent ones.
  void seed(const std::vector<FinishedSession>& oldest_first,
            std::int64_t now = std::numeric_limits<std::int64_t>::max());
  void seed(const FinishedSession& finished,
            std::int64_t now = std::numeric_limits<std::int64_t>::max());
  // A session read back that is too old to be among the recent ones once
  // the log's last sessions are in: it counts among the calls of today as
  // seed counts it, and stands as its node's last until the next, but is
  // never among the recent ones. The sessions seeded after it, recent_kept
  // of them not continuing a call, make recent() just what seeding it would.
  void seed_unshown(const FinishedSession& finished,
                    std::int64_t now = std::numeric_limits<std::int64_t>::max());
  // A session read back that is not seeded, begun at since, counted as seed
  // would count it: one seen from its start, or continuing a call, whose
  // count does not depend on its node's session before. It is neither among
  // the recent ones nor its node's last; in what it adds, the order of such
  // sessions among those seeded does not matter.
  void count_unseeded(std::int64_t since, bool continues,
                      std::int64_t now = std::numeric_limits<std::int64_t>::max());
  std::size_t future_left_out() const { return future_left_out_; }
  // A pass's events (or the stop's): a logon opens its node's session, a
  // logoff finishes it.
  void take(const std::vector<Event>& events);

  // The sessions open now, by board and node.
  const std::vector<Session>& open() const { return open_; }
  // The last finished sessions, newest first, at most recent_kept.
  const std::vector<FinishedSession>& recent() const { return recent_; }
  // The calls begun on the local day of now. A caller who was already on
  // when the monitor started counts from when the monitor first saw them,
  // except where they go on a call the last run stopped watching
  // (sessions/taken_up.h): that call was counted when it began.
  int calls_today(std::int64_t now) const;

  // Whether the open session of on's node goes on from a call the last run
  // stopped watching: its logoff is then logged as continuing that call.
  // A session taken up so is open, and finished, as the one call, from when
  // it began; a finished session read back that continues another (the
  // log's "continues") joins it.
  bool continues_call(const Session& on) const {
    for (const Session& s : open_)
      if (same_node(s, on)) return s.continues;
    return false;
  }

 private:
  const FinishedSession* last_of_node(const Session& on) const;
  // The finished session that session takes up, if any.
  const FinishedSession* taken_up_by(const Session& session) const;
  void count_call(const Session& session);
  void count_day(std::int64_t day);
  void forget_recent(const FinishedSession& finished);
  // A finished session into the history, among the recent ones if shown.
  void finish(FinishedSession finished, bool shown = true);
  void seed_one(const FinishedSession& finished, std::int64_t now, bool shown);

  DayOf day_of_;
  std::vector<Session> open_;
  std::vector<FinishedSession> recent_;
  std::vector<FinishedSession> last_by_node_;  // each node's last finished session
  // The local day of each call begun on the newest day seen or the one
  // before it; older ones are dropped, so this holds no more than two days.
  std::vector<std::int64_t> call_days_;
  std::int64_t newest_day_ = 0;  // the newest of call_days_, when it holds any
  std::size_t future_left_out_ = 0;
};
