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
// first, each at its offset; a glance at a logoff line as the program writes
// it finds its node and end. Reading makes no file and leaves no descriptor
// open.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/caller_log_tail.h"
#include "sessions/json_text.h"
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
    // A glance at a line as the program writes it finds its node and end.
    for (const std::string& l : lines)
      if (const std::optional<FinishedSession> s = finished_session_of(l);
          s && event_line(logoff_event(*s)) == l) {
        const std::optional<LogoffGlance> glance = glance_at_logoff(l);
        if (!glance || glance->node != s->session.node || glance->until != s->until)
          return "a glance at a logoff line misses its node or its end";
      }

    // A line read plainly, as the start counts the calls of today, is the
    // session JSON reads, and one a glance makes out; and the program's
    // reading of any line, plain or not, is JSON's.
    for (const std::string& l : lines) {
      if (finished_session_of(l) != finished_session_of_json(l))
        return "a line is read otherwise than JSON reads it";
      if (const std::optional<FinishedSession> plain = read_plain_logoff(l)) {
        const std::optional<FinishedSession> read = finished_session_of_json(l);
        if (!read || !(*read == *plain)) return "a line read plainly is not the session JSON reads";
        const std::optional<LogoffGlance> glance = glance_at_logoff(l);
        if (!glance || glance->node != plain->session.node || glance->until != plain->until)
          return "a glance misses the node or the end of a line read plainly";
      }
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
