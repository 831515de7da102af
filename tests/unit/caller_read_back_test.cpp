// The caller log read back at start, against every session of its tail
// (its last caller_log_tail_bytes, which some of these logs pass) seeded:
// logs made as the program writes them, by a simulated board with restarts
// (its calls taken up, marked or, as an older version wrote them, not),
// calls across midnight, a fleet's boards, names past ASCII and names only
// JSON reads, and sessions dated after now. What the history then gives
// must be the same: the recent sessions, the calls of today, those left out
// for beginning after now, and for each node what a logon taking up its
// last call does.

#include "app/caller_read_back.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "outputs/caller_log.h"
#include "sessions/json_text.h"
#include "sessions/local_time.h"
#include "sessions/taken_up.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/temp_dir.h"

namespace {

// A board's nodes, 1 to 4, and a fleet's board "east" with nodes 1 and 2.
struct NodeOf {
  std::string board;
  int node;
};
const NodeOf nodes[] = {{"", 1}, {"", 2}, {"", 3}, {"", 4}, {"east", 1}, {"east", 2}};

// A simulated log: sessions appended as they end, the clock only going on.
class SimulatedLog {
 public:
  SimulatedLog(unsigned seed, std::int64_t from) : rng_(seed), t_(from) {}

  // Calls and restarts until the clock passes until; when busy may be, at
  // times a call every few seconds, so that more than a page of calls ends
  // within a restart's gap; busy, always. Node idle (an index into nodes)
  // gets no call.
  enum class Busy { never, maybe, always };
  void run_until(std::int64_t until, Busy busy = Busy::never, std::size_t idle = std::size(nodes)) {
    const bool is_busy = busy == Busy::always || (busy == Busy::maybe && pick(2) == 0);
    const std::int64_t step =
        1 + static_cast<std::int64_t>(is_busy ? pick(20) : 20 + pick(3) * pick(1200));
    while (t_ < until) {
      t_ += 1 + static_cast<std::int64_t>(rng_() % static_cast<unsigned>(step));
      if (pick(40) == 0) {
        restart();
        continue;
      }
      const std::size_t n = pick(std::size(nodes));
      if (n == idle) continue;
      std::optional<Session>& on = on_[n];
      if (on) {
        const EndReason why[] = {EndReason::ready, EndReason::off_hook, EndReason::next_caller};
        end(n, why[pick(3)]);
      } else {
        on = Session{nodes[n].node, caller(), t_, true, false, nodes[n].board};
      }
    }
  }

  // Sessions dated after now, as a log written while the clock was fast.
  void from_the_future(std::int64_t now) {
    for (int i = 0; i < 3; ++i) {
      Session s{1 + i, caller(), now + 3600 + i, true};
      append({s, now + 4000 + i, EndReason::ready});
    }
  }

  // The monitor stops, its open sessions logged as stopped.
  void stop() {
    for (std::size_t n = 0; n < std::size(nodes); ++n)
      if (on_[n]) end(n, EndReason::stop);
  }

  const std::string& text() const { return log_; }

  // A call on nodes[n], if none is on there.
  void begin_call(std::size_t n) {
    if (!on_[n]) on_[n] = Session{nodes[n].node, caller(), t_, true, false, nodes[n].board};
  }

  // The monitor stops, its open sessions logged as stopped, and starts
  // again a while later: a caller still on is taken up, the call marked as
  // going on when it was back within the restart gap (an older version did
  // not mark it).
  void restart() {
    std::array<std::optional<Session>, std::size(nodes)> were;
    for (std::size_t n = 0; n < std::size(nodes); ++n) {
      were[n] = on_[n];
      if (on_[n]) end(n, EndReason::stop);
    }
    const std::int64_t down = static_cast<std::int64_t>(pick(3) == 0 ? pick(3600) : pick(600));
    t_ += down;
    const bool marks = pick(4) != 0;
    for (std::size_t n = 0; n < std::size(nodes); ++n)
      if (were[n] && pick(3) != 0)
        on_[n] =
            Session{were[n]->node, were[n]->caller, t_, false, marks && down <= restart_gap_seconds,
                    were[n]->board};
  }

 private:
  std::size_t pick(std::size_t n) { return rng_() % n; }

  CallerRecord caller() {
    // Few callers, so that the same one is often on again; one with names
    // past ASCII, one with a name only JSON reads back (its quotes escaped).
    static const CallerRecord callers[] = {{"ANN", "LEE", "PERTH", 10, 20},
                                           {"BOB", "", std::nullopt, 5, std::nullopt},
                                           {"J\x8eRG", "M\x81LLER", "K\x94LN", 30, 60},
                                           {"AL \"SPIKE\"", "NG", "CORK", 100, 45}};
    return callers[pick(std::size(callers))];
  }

  void append(const FinishedSession& f) {
    Event e = logoff_event(f);
    log_ += event_line(e) + "\n";
  }

  void end(std::size_t n, EndReason reason) {
    append({*on_[n], t_, reason});
    on_[n].reset();
  }

  std::mt19937 rng_;
  std::int64_t t_;
  std::array<std::optional<Session>, std::size(nodes)> on_;
  std::string log_;
};

// What a history shows, and what a logon on each node that takes up its
// last call does to it.
struct Shown {
  std::vector<FinishedSession> recent;
  int calls_today = 0;
  std::size_t future = 0;
  std::vector<std::vector<Session>> open_after_logon;
  std::vector<int> calls_after_logon;
  std::vector<std::vector<FinishedSession>> recent_after_logon;
  bool operator==(const Shown&) const = default;
};

Shown shown_by(const CallerHistory& history, std::int64_t now,
               const std::vector<FinishedSession>& lasts) {
  Shown shown{history.recent(), history.calls_today(now), history.future_left_out(), {}, {}, {}};
  for (const FinishedSession& last : lasts) {
    CallerHistory after = history;
    Session again = last.session;
    again.since = now;
    again.seen_start = false;
    again.continues = false;
    after.take({logon_event(again)});
    shown.open_after_logon.push_back(after.open());
    shown.calls_after_logon.push_back(after.calls_today(now));
    shown.recent_after_logon.push_back(after.recent());
  }
  return shown;
}

TEST(CallerReadBack, GivesWhatSeedingTheWholeTailGives) {
  ScopedTimeZone zone("Europe/Berlin");
  // Noon on 2026-12-26, local time.
  const std::int64_t noon = 1798282800;
  int compared = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    // Logs ending at, or up to an hour before, a now between just after
    // midnight and the evening; some begin days before, some today.
    std::mt19937 rng(seed);
    const std::int64_t now = noon - 12 * 3600 + 60 + static_cast<std::int64_t>(rng() % 80000);
    const std::int64_t from = now - static_cast<std::int64_t>(rng() % (3 * 86400));
    SimulatedLog sim(seed, from);
    // The log's last half hour busy at times; in every third a restart
    // minutes before its end with a caller on the board's node 1, which
    // then has no call, so that its last session, stopped then, may be taken
    // up now though more than a page of calls came after it.
    const bool restarted = seed % 3 == 0;
    const std::int64_t end = now - static_cast<std::int64_t>(rng() % (restarted ? 50 : 1200));
    sim.run_until(end - 1800);
    sim.run_until(end - 840, SimulatedLog::Busy::maybe);
    if (restarted) {
      sim.begin_call(0);
      sim.restart();
    }
    sim.run_until(end, restarted ? SimulatedLog::Busy::always : SimulatedLog::Busy::maybe,
                  restarted ? 0 : std::size(nodes));
    if (seed % 2 == 0) sim.stop();
    if (seed % 10 == 0) sim.from_the_future(now);

    TempDir dir;
    dir.write("callers.log", sim.text());
    CallerHistory read_back(local_day);
    ASSERT_EQ(read_back_caller_log(dir / "callers.log", read_back, now), "");

    CallerHistory whole(local_day);
    const std::vector<FinishedSession> all = read_caller_log(dir / "callers.log").sessions;
    whole.seed(all, now);

    // Each node's last session, as a logon now would find it.
    std::vector<FinishedSession> lasts;
    for (const NodeOf& n : nodes)
      for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->session.node == n.node && it->session.board == n.board) {
          lasts.push_back(*it);
          break;
        }
    EXPECT_EQ(shown_by(read_back, now, lasts), shown_by(whole, now, lasts));
    ++compared;
  }
  EXPECT_EQ(compared, 300);
}

}  // namespace
