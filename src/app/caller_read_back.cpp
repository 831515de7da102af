#include "app/caller_read_back.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "layout/screen_map.h"
#include "outputs/caller_log_tail.h"
#include "sessions/json_text.h"
#include "sessions/local_time.h"
#include "sessions/taken_up.h"

namespace {

constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

// Where the clock went back over midnight, a second before the start of the
// day that local_day_start finds may be of that day too: the read goes back
// this much further for the calls of today.
constexpr std::int64_t day_start_slack = 3 * 3600;

// What the read back needs of a session to sort it.
struct SessionFacts {
  int node = 0;
  std::string_view board;
  std::int64_t since = 0, until = 0;
  bool seen_start = true, continues = false;
};

// What a node's next session back, its session before, is wanted for: the
// history must hold it when it seeds a later session it keeps.
struct NodeBack {
  bool met = false;   // a session of the node met: the ones before are not its last
  bool join = false;  // a kept session continues a call: the one it joins, whenever it ended
  // A kept session not seen from its start: the one before it, if it ended
  // this late or later, may be the call it takes up (sessions/taken_up.h).
  std::int64_t take_up_from = never;
};

// The sessions from the log's end back, newest first, sorted as they come
// into those the history must be seeded with and those it need only count.
class ReadBack {
 public:
  ReadBack(CallerHistory& history, std::int64_t now)
      : history_(history),
        now_(now),
        cut_(local_day_start(now) - restart_gap_seconds - day_start_slack) {}

  // One session, the one before the last taken: what its line tells of it,
  // and the session itself from make() if it is to be kept. False once no
  // session before it can change what the history holds.
  template <typename Make>
  bool take(const SessionFacts& s, const Make& make) {
    NodeBack& back = node_back(s);
    // The session must be seeded: it is among those the page may show (the
    // last recent_kept that continue no call, and any between them); it is
    // its node's last and a logon from now on may take it up; a later kept
    // session needs it; or how it counts depends on the one before it.
    const bool shown = shown_after_ < CallerHistory::recent_kept;
    const bool kept = shown || (!back.met && s.until >= now_ - restart_gap_seconds) || back.join ||
                      s.until >= back.take_up_from || (!s.seen_start && !s.continues);
    back.met = true;
    if (back.join) --joins_wanted_;
    if (back.take_up_from != never) --take_ups_wanted_;
    back = NodeBack{true, false, never};
    if (kept) {
      if (s.continues) {
        back.join = true;
        ++joins_wanted_;
      }
      if (!s.seen_start) {
        back.take_up_from = s.since - restart_gap_seconds;
        ++take_ups_wanted_;
        earliest_take_up_ = std::min(earliest_take_up_, back.take_up_from);
      }
      if (shown && !s.continues) ++shown_after_;
      kept_.emplace_back(make(), shown);
    } else {
      history_.count_unseeded(s.since, s.continues, now_);
    }
    if (take_ups_wanted_ == 0) earliest_take_up_ = never;
    // Every session before this one ends no later (the log's order): none
    // of them can be today's, a node's last that a logon may take up, or
    // the one a kept session takes up.
    return !(shown_after_ >= CallerHistory::recent_kept && joins_wanted_ == 0 && s.until < cut_ &&
             s.until < earliest_take_up_);
  }

  // The history seeded with the kept sessions, oldest first. (The others
  // were counted as they came: how they count does not depend on the
  // order.)
  void seed() const {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
      if (it->second)
        history_.seed(it->first, now_);
      else
        history_.seed_unshown(it->first, now_);
    }
  }

 private:
  NodeBack& node_back(const SessionFacts& s) {
    if (s.board.empty()) return own_[static_cast<std::size_t>(s.node - 1)];
    return fleet_[{std::string(s.board), s.node}];
  }

  CallerHistory& history_;
  std::int64_t now_;
  std::int64_t cut_;  // a session that ends before this is not today's, nor can be taken up
  std::array<NodeBack, max_nodes> own_{};                  // the nodes of the board's own log
  std::map<std::pair<std::string, int>, NodeBack> fleet_;  // and of a fleet's
  std::vector<std::pair<FinishedSession, bool>> kept_;     // newest first, and whether shown
  std::size_t shown_after_ = 0;  // kept sessions among those shown, continuing none
  int joins_wanted_ = 0;
  int take_ups_wanted_ = 0;
  std::int64_t earliest_take_up_ = never;
};

}  // namespace

std::string read_back_caller_log(const std::string& path, CallerHistory& history,
                                 std::int64_t now) {
  ReadBack back(history, now);
  const std::string why = for_each_line_from_end(
      path,
      [&](std::string_view line, std::size_t) {
        // Most lines are read in place, and made into a session only if
        // kept; the rest through JSON.
        if (const std::optional<PlainLogoff> plain = read_plain_logoff_in_place(line))
          return back.take({plain->node, plain->board, plain->since, plain->until,
                            plain->seen_start, plain->continues},
                           [&] { return plain->finished(); });
        std::optional<FinishedSession> finished = finished_session_of_json(line);
        if (!finished) return true;
        const Session& s = finished->session;
        return back.take({s.node, s.board, s.since, finished->until, s.seen_start, s.continues},
                         [&] { return std::move(*finished); });
      },
      caller_log_tail_bytes);
  if (!why.empty()) return why;
  back.seed();
  return {};
}
