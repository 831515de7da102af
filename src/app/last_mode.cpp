#include "app/last_mode.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "app/plain_output.h"
#include "console/printable.h"
#include "outputs/caller_log_tail.h"
#include "sessions/json_text.h"
#include "sessions/local_time.h"
#include "sessions/taken_up.h"

namespace {

// text, then spaces to width columns; a right-aligned number when right.
std::string cell(std::string_view text, std::size_t width, bool right = false) {
  const std::size_t columns = text_columns(text);
  const std::string pad(width > columns ? width - columns : 0, ' ');
  return right ? pad + std::string(text) : std::string(text) + pad;
}

struct Row {
  std::string began, node, name, location, level, minutes;
};

}  // namespace

std::string last_callers_table(const std::vector<FinishedSession>& newest_first) {
  std::vector<Row> rows;
  rows.push_back({"Began", "Node", "Name", "Location", "Level", "Minutes"});
  for (const FinishedSession& f : newest_first) {
    const CallerRecord& c = f.session.caller;
    rows.push_back({local_time_text(f.session.since, "%Y-%m-%d %H:%M"),
                    std::to_string(f.session.node), cp437_glyphs(caller_name(c)),
                    cp437_glyphs(c.location.value_or("")),
                    c.security_level ? std::to_string(*c.security_level) : "",
                    std::to_string(std::max<std::int64_t>(0, f.seconds()) / 60)});
  }
  std::size_t widths[6] = {};
  for (const Row& r : rows) {
    const std::string* fields[6] = {&r.began, &r.node, &r.name, &r.location, &r.level, &r.minutes};
    for (int i = 0; i < 6; ++i) widths[i] = std::max(widths[i], text_columns(*fields[i]));
  }
  std::string out;
  for (const Row& r : rows) {
    std::string line = cell(r.began, widths[0]) + "  " + cell(r.node, widths[1], true) + "  " +
                       cell(r.name, widths[2]) + "  " + cell(r.location, widths[3]) + "  " +
                       cell(r.level, widths[4], true) + "  " + cell(r.minutes, widths[5], true);
    out += line + "\n";
  }
  return out;
}

// The log is read from its end back, only as far as count sessions take. A
// session that continues a call from before a restart (sessions/taken_up.h)
// waits for the part before it, older in the log, and is shown joined to it:
// so the reading goes on, past count, while one waits and the log's lines
// are no older than a restart's gap before it.
int run_last(const std::string& log_path, int count) {
  std::vector<FinishedSession> newest_first;
  std::vector<std::size_t> waiting;  // indexes into newest_first, of sessions that continue
  const std::string problem =
      for_each_line_from_end(log_path, [&](std::string_view line, std::size_t) {
        std::optional<FinishedSession> finished = finished_session_of(line);
        if (!finished) return true;
        std::erase_if(waiting, [&](std::size_t i) {
          return finished->until < newest_first[i].session.since - restart_gap_seconds;
        });
        const auto later = std::find_if(waiting.begin(), waiting.end(), [&](std::size_t i) {
          return newest_first[i].session.node == finished->session.node;
        });
        if (later != waiting.end()) {
          FinishedSession& whole = newest_first[*later];
          const bool part = finished->reason == EndReason::stop &&
                            same_caller(finished->session.caller, whole.session.caller);
          if (part) whole = joined(*finished, whole);
          if (!part || !whole.session.continues) waiting.erase(later);
          if (part) return true;
        }
        newest_first.push_back(std::move(*finished));
        if (newest_first.back().session.continues) waiting.push_back(newest_first.size() - 1);
        return newest_first.size() < static_cast<std::size_t>(count) || !waiting.empty();
      });
  if (newest_first.size() > static_cast<std::size_t>(count))
    newest_first.resize(static_cast<std::size_t>(count));
  if (!problem.empty()) {
    std::fprintf(stderr, "nodewatch: --last: %s\n", problem.c_str());
    return 1;
  }
  if (newest_first.empty())
    return write_stdout("No finished sessions in " + path_text(log_path) + " yet.\n") ? 0 : 1;
  return write_stdout(last_callers_table(newest_first)) ? 0 : 1;
}
