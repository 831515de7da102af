/*
 * Feeds each pass's events to an optional events file and an optional hook, and gathers what went
 * wrong as texts for the caller. deliver hands the events over and ends with service, which is
 * also called on its own between passes, when a descriptor from wait_fds turns ready. finish comes
 * last, at stop.
 */
#include "outputs/event_outputs.h"

#include <utility>

std::optional<EventOutputs> EventOutputs::open(OutputSettings settings, std::string& why) {
  EventOutputs outputs;
  // The file comes first: when it cannot be opened, no hook is set up.
  if (settings.events_path) {
    outputs.file_ = EventsFile::open(*settings.events_path, why);
    if (!outputs.file_) return std::nullopt;
  }
  if (settings.hook_command) {
    HookSettings hook;
    hook.command = *settings.hook_command;
    hook.time_limit = settings.hook_time_limit;
    hook.output_fd = settings.hook_output_fd;
    hook.environment = std::move(settings.hook_environment);
    outputs.hook_.emplace(std::move(hook));
  }
  return outputs;
}

std::vector<std::string> EventOutputs::deliver(const std::vector<Event>& events,
                                               Clock::time_point now) {
  std::vector<std::string> problems;
  for (const Event& event : events) {
    std::string why;
    // A failed write does not keep the event from the hook, nor the later events from either.
    if (file_ && !file_->write(event, why)) problems.push_back(why);
    if (hook_) hook_->add(event);
  }
  for (std::string& why : service(now)) problems.push_back(std::move(why));
  return problems;
}

std::vector<std::string> EventOutputs::service(Clock::time_point now) {
  std::vector<std::string> problems;
  std::string why;
  if (file_ && file_->wait_fd() >= 0 && !file_->flush(why)) problems.push_back(why);
  if (hook_)
    if (auto started = hook_->service(now)) problems.push_back(std::move(*started));
  return problems;
}

std::vector<pollfd> EventOutputs::wait_fds() const {
  std::vector<pollfd> fds;
  // Listed only while lines wait: a descriptor with room is writable at once, and poll would
  // return without pause.
  if (file_ && file_->wait_fd() >= 0) fds.push_back({file_->wait_fd(), POLLOUT, 0});
  if (hook_) {
    if (hook_->wake_fd() >= 0) fds.push_back({hook_->wake_fd(), POLLIN, 0});
    if (hook_->error_fd() >= 0) fds.push_back({hook_->error_fd(), POLLIN, 0});
  }
  return fds;
}

std::optional<OutputCounts> EventOutputs::file_counts() const {
  if (!file_) return std::nullopt;
  return file_->counts();
}

std::optional<OutputCounts> EventOutputs::hook_counts() const {
  if (!hook_) return std::nullopt;
  return OutputCounts{hook_->dropped_total(), hook_->failed_total()};
}

// With no events file there is nothing to reopen, which counts as success.
bool EventOutputs::reopen(std::string& why) { return file_ ? file_->reopen(why) : true; }

std::vector<std::string> EventOutputs::finish() {
  // The two waits follow each other, so the hook's begins only once the file's is over.
  if (file_) file_->finish(std::chrono::seconds(1));
  return hook_ ? hook_->finish() : std::vector<std::string>{};
}
