#pragma once
// Reading the caller log's tail back: the input's first byte sets the window
// (1 + 16 × the byte, so that inputs of any size run into it), the rest is
// the log. The lines given must be exactly the log's complete lines that
// begin inside the window (at its first byte only when a line feed comes
// just before it) and end in a line feed, in order, each without its line
// feed and none empty or longer than the longest; together they fit in the window. Read as the
// program reads them (finished_session_of), they give only well-formed
// sessions: each one, written as its logoff line again, reads back as the
// very same session. Read from the end back, the same lines come newest
// first, each at its offset; a line read by its fixed shape, in place or
// not, is the session JSON reads. Reading makes no file and leaves no
// descriptor open.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/caller_read_back.h"
#include "outputs/caller_log.h"
#include "outputs/caller_log_tail.h"
#include "sessions/caller_history.h"
#include "sessions/json_text.h"
#include "sessions/local_time.h"
#include "tests/support/harness/checks.h"
#include "tests/support/temp_dir.h"

namespace fuzz {

class CallerLogHarness {
 public:
  CallerLogHarness() : log_(dir_ / "callers.log"), stamps_(make_dir(dir_)) {}

  std::string run(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    const std::size_t limit = 1 + 16 * std::size_t{data[0]};
    const std::string_view log(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!overwrite_file(log_, log)) return "cannot write the log";

    const DescriptorCheck descriptors;
    std::vector<std::string> lines;
    const std::string problem = for_each_tail_line(
        log_, limit, [&](std::string_view l) { lines.emplace_back(l); }, longest_of(limit));
    if (!problem.empty()) return "the log could not be read: " + problem;

    const std::vector<std::string> expected = lines_in_window(log, limit, longest_of(limit));
    if (lines.size() != expected.size())
      return std::to_string(lines.size()) + " lines given, " + std::to_string(expected.size()) +
             " expected";
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] != expected[i]) return "line " + std::to_string(i) + " is not the log's";
      bytes += lines[i].size() + 1;
    }
    if (bytes > limit) return "more than the window given";

    // From the end back, as --last and the start read it: the same lines,
    // newest first, each at its own offset.
    std::vector<std::string> backwards;
    bool misplaced = false;
    const std::string back_problem = for_each_line_from_end(
        log_,
        [&](std::string_view l, std::size_t at) {
          misplaced = misplaced || at > log.size() || log.substr(at, l.size()) != l ||
                      (at > 0 && log[at - 1] != '\n');
          backwards.emplace_back(l);
          return true;
        },
        limit, longest_of(limit));
    if (!back_problem.empty()) return "the log could not be read from the end: " + back_problem;
    if (misplaced) return "a line from the end is not the log's at its offset";
    if (!std::equal(backwards.begin(), backwards.end(), expected.rbegin(), expected.rend()))
      return std::to_string(backwards.size()) + " lines from the end, not the " +
             std::to_string(expected.size()) + " expected, newest first";
    // A line read by its fixed shape, in place or not, is the session JSON
    // reads; and the program's reading of any line, plain or not, is JSON's.
    for (const std::string& l : lines) {
      if (finished_session_of(l) != finished_session_of_json(l))
        return "a line is read otherwise than JSON reads it";
      const std::optional<FinishedSession> plain = read_plain_logoff(l);
      const std::optional<PlainLogoff> in_place = read_plain_logoff_in_place(l);
      if (plain.has_value() != in_place.has_value() || (plain && in_place->finished() != *plain))
        return "a line read in place is not the line read plainly";
      if (plain && finished_session_of_json(l) != plain)
        return "a line read plainly is not the session JSON reads";
    }

    const CallerLogTail tail = read_caller_log_tail(log_, finished_session_of, limit);
    if (!tail.problem.empty()) return "the log could not be read back: " + tail.problem;
    // The read-back takes lines up to its own longest, which is more than
    // the window, so it may take lines that the reads above passed over as
    // too long for them.
    if (tail.sessions.size() > lines_in_window(log, limit, caller_log_longest_line).size())
      return "more sessions than lines";
    for (const FinishedSession& session : tail.sessions)
      if (const std::string why = ill_formed(session); !why.empty()) return why;
    if (const std::string why = read_back_problem(log_, data[0]); !why.empty()) return why;
    return first_problem({descriptors.problem(), stamps_.problem()});
  }

 private:
  static DirStamps make_dir(const TempDir& dir) {
    dir.write("callers.log", "");
    return DirStamps({dir.path()});
  }

  // Why a session read back is not one the program could have written, or
  // empty.
  static std::string ill_formed(const FinishedSession& finished) {
    const std::string line = event_line(logoff_event(finished));
    if (line.find('\n') != std::string::npos) return "a session's line holds a line feed";
    const std::optional<FinishedSession> again = finished_session_of(line);
    if (!again) return "a session read back does not read back once written again";
    if (!(*again == finished) || finished_session_of_json(line) != again)
      return "a session read back changes when written again";
    return {};
  }

  // Why the log read back at start (read_back_caller_log) does not give the
  // history that seeding it every session of the log's tail gives, or empty:
  // for a log in the order the program writes it (each session ending no
  // earlier than the one before it, and beginning before it ends), at a now
  // from an hour before the last end to hours after it, set by byte. The
  // same recent sessions, calls of today and sessions after now; and on each
  // node, a logon now that may take up its last call does the same.
  static std::string read_back_problem(const std::string& log, std::uint8_t byte) {
    const std::vector<FinishedSession> all = read_caller_log(log).sessions;
    std::int64_t latest = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].session.since > all[i].until || (i > 0 && all[i].until < all[i - 1].until))
        return {};
      latest = all[i].until;
    }
    const std::int64_t now = latest - 3600 + std::int64_t{byte} * 37;
    CallerHistory read_back(local_day), whole(local_day);
    if (const std::string why = read_back_caller_log(log, read_back, now); !why.empty())
      return "the log could not be read back at start: " + why;
    whole.seed(all, now);
    const auto same = [&](const CallerHistory& a, const CallerHistory& b) {
      return a.recent() == b.recent() && a.calls_today(now) == b.calls_today(now) &&
             a.future_left_out() == b.future_left_out() && a.open() == b.open();
    };
    if (!same(read_back, whole)) return "the log read back at start is not its whole tail seeded";
    for (auto last = all.rbegin(); last != all.rend(); ++last) {
      if (std::any_of(all.rbegin(), last, [&](const FinishedSession& later) {
            return same_node(later.session, last->session);
          }))
        continue;  // not its node's last
      Session again = last->session;
      again.since = now;
      again.seen_start = false;
      again.continues = false;
      CallerHistory a = read_back, b = whole;
      a.take({logon_event(again)});
      b.take({logon_event(again)});
      if (!same(a, b)) return "a logon after the log read back at start is not as after the whole";
    }
    return {};
  }

  // The complete lines by where each begins: at the start of the log or
  // after a line feed, no earlier than size - limit.
  // The longest line taken: less than the window, so that lines too long
  // to be taken are met as often as lines cut by the window.
  static std::size_t longest_of(std::size_t limit) { return limit / 2 + 1; }

  static std::vector<std::string> lines_in_window(std::string_view log, std::size_t limit,
                                                  std::size_t longest) {
    std::vector<std::string> lines;
    const std::size_t first = log.size() > limit ? log.size() - limit : 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i] != '\n') continue;
      if (begin >= first && i > begin && i - begin <= longest)
        lines.emplace_back(log.substr(begin, i - begin));
      begin = i + 1;
    }
    return lines;
  }

  TempDir dir_;
  std::string log_;
  DirStamps stamps_;
};

}  // namespace fuzz
