/*
 * Opens the outputs that the event options ask for, and reports on standard error what goes wrong
 * while they run. Problems go through EventProblems::add, which folds repeats under key_of, while
 * tell_each passes hook failures on unfolded. Both either write through say at once or keep the
 * text until tell, depending on at_once_. Lines that say cannot write are counted, and that count
 * joins the other outputs' counts in losses_of.
 */
#include "app/event_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "app/output_paths.h"
#include "outputs/hook_environment.h"

namespace {

// Whether fd and drawn_fd are the same terminal (/dev/tty included) or file.
bool same_file(int fd, int drawn_fd) {
  struct stat a {
  }, b{};
  // With nothing drawn, or when either fstat fails, the two count as different.
  if (drawn_fd < 0 || fstat(fd, &a) != 0 || fstat(drawn_fd, &b) != 0) return false;
  // /dev/tty is a device node of its own, so comparing device and inode would miss that it leads
  // to the drawn terminal.
  if (S_ISCHR(a.st_mode)) return is_drawn_terminal(a, drawn_fd);
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Open for writing (a standard descriptor closed at start is /dev/null
// opened for reading, app/standard_descriptors.h).
bool usable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  // The access mode is a field, not a flag: O_RDONLY is 0 on Linux, so it has to be masked out and
  // compared.
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

}  // namespace

std::optional<EventOutputs> open_event_outputs(const CommandLine& line, int drawn_fd,
                                               std::string& why) {
  OutputSettings settings;
  settings.events_path = line.events;
  settings.hook_command = line.on_event;
  settings.hook_time_limit = std::chrono::seconds(line.event_timeout_seconds);
  settings.hook_output_fd =
      usable(STDERR_FILENO) && !same_file(STDERR_FILENO, drawn_fd) ? STDERR_FILENO : -1;
  if (line.on_event) settings.hook_environment = current_environment();
  return EventOutputs::open(std::move(settings), why);
}

namespace {

// A problem's words with every run of digits as '#': what stays the same
// while a problem lasts.
std::string key_of(const std::string& text) {
  std::string key;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // Only the first digit of a run adds a '#', so "12 of 340 bytes" and "7 of 9 bytes" both
    // become "# of # bytes".
    if (!digit)
      key += text[i];
    else if (i == 0 || text[i - 1] < '0' || text[i - 1] > '9')
      key += '#';
  }
  return key;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Null outputs leave events and hook unset, which losses_of passes over.
OutputsCounts event_counts(const EventOutputs* outputs, const EventProblems& problems) {
  OutputsCounts counts;
  if (outputs) {
    counts.events = outputs->file_counts();
    counts.hook = outputs->hook_counts();
  }
  counts.messages_dropped = problems.messages_dropped();
  return counts;
}

EventProblems::EventProblems(bool told_at_once, std::function<Clock::time_point()> clock)
    : at_once_(told_at_once), clock_(std::move(clock)) {}

void EventProblems::say(const std::string& text) {
  // Opened at the first message, so that a run with nothing to tell keeps
  // no descriptor for it.
  if (!stderr_) stderr_.emplace(STDERR_FILENO);
  const std::string line = "nodewatch: " + text + "\n";
  if (!stderr_->write_line(line.data(), line.size())) ++messages_dropped_;
}

void EventProblems::add(const std::string& problem) {
  std::string key = key_of(problem);
  const Clock::time_point now = clock_();
  const auto known =
      std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.key == key; });
  if (known != seen_.end()) {
    // last moves at every coming, told or not, so a problem that returns each pass stays silent
    // however long it lasts. times does not yet include this coming: a third one after the quiet
    // spell says "2 times before".
    if (at_once_ && now - known->last >= quiet_spell)
      say(problem + " (again: " + plural(known->times, "time", "times") + " before)");
    ++known->times;
    known->last = now;
    return;
  }
  // Repeats keep their place, so the front is the problem first seen longest ago, not the one
  // quiet longest. If it returns after being erased, it counts as new.
  if (seen_.size() >= problems_kept) {
    seen_.erase(seen_.begin());
    ++forgotten_;
  }
  seen_.push_back({std::move(key), problem, 1, now});
  if (at_once_) say(problem);
}

void EventProblems::add(const std::vector<std::string>& problems) {
  for (const std::string& p : problems) add(p);
}

void EventProblems::tell_each(const std::vector<std::string>& failures) {
  for (const std::string& f : failures) {
    if (at_once_) {
      say(f);
      continue;
    }
    kept_.push_back(f);
    if (kept_.size() > failures_kept) {
      kept_.erase(kept_.begin());
      ++failures_not_kept_;
    }
  }
}

void EventProblems::tell(const OutputsCounts& counts) {
  // When problems are told at once these texts are already out, and only the repeat counts follow.
  if (!at_once_)
    for (const Seen& s : seen_) say(s.text);
  for (const Seen& s : seen_)
    if (s.times > 1) say("that came " + std::to_string(s.times) + " times in all: " + s.text);
  if (forgotten_ > 0) say(plural(forgotten_, "other problem", "other problems") + " before those");
  if (failures_not_kept_ > 0)
    say(plural(failures_not_kept_, "failure", "failures") + " of the event command before these:");
  for (const std::string& f : kept_) say(f);
  seen_.clear();
  kept_.clear();
  OutputsCounts told = counts;
  // Read after the lines above are written, because any of them may have been dropped since the
  // caller took its counts.
  told.messages_dropped = messages_dropped_;
  for (const std::string& loss : losses_of(told)) say(loss);
}

std::vector<std::string> losses_of(const OutputsCounts& counts) {
  std::vector<std::string> out;
  if (counts.events && counts.events->dropped > 0)
    out.push_back(plural(counts.events->dropped, "line", "lines") +
                  " never reached the events file");
  if (counts.hook && counts.hook->dropped > 0)
    out.push_back(plural(counts.hook->dropped, "event", "events") +
                  " never reached the --on-event command");
  if (counts.hook && counts.hook->failed > 0)
    out.push_back(plural(counts.hook->failed, "run", "runs") + " of the --on-event command failed");
  if (counts.log && counts.log->dropped > 0)
    out.push_back(plural(counts.log->dropped, "session", "sessions") +
                  " could not be written to the caller log");
  if (counts.status_file && counts.status_file->failed > 0)
    out.push_back(plural(counts.status_file->failed, "write", "writes") +
                  " of the status file failed");
  if (counts.messages_dropped > 0)
    out.push_back(plural(counts.messages_dropped, "message", "messages") +
                  " could not be written to standard error");
  return out;
}
