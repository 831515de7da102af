#include "app/event_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "outputs/hook_environment.h"

namespace {

// Whether fd and drawn_fd are the same terminal (or file).
bool same_file(int fd, int drawn_fd) {
  struct stat a {
  }, b{};
  if (drawn_fd < 0 || fstat(fd, &a) != 0 || fstat(drawn_fd, &b) != 0) return false;
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool usable(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0;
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

void EventProblems::add(const std::string& problem) {
  if (std::find(seen_.begin(), seen_.end(), problem) != seen_.end()) return;
  seen_.push_back(problem);
  if (at_once_)
    std::fprintf(stderr, "nodewatch: %s\n", problem.c_str());
  else
    kept_.push_back(problem);
}

void EventProblems::add(const std::vector<std::string>& problems) {
  for (const std::string& p : problems) add(p);
}

void EventProblems::tell(std::size_t dropped) {
  for (const std::string& p : kept_) std::fprintf(stderr, "nodewatch: %s\n", p.c_str());
  kept_.clear();
  if (dropped > 0)
    std::fprintf(stderr, "nodewatch: %zu event%s never reached the --on-event command\n", dropped,
                 dropped == 1 ? "" : "s");
}
