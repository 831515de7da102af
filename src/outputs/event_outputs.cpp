#include "outputs/event_outputs.h"

#include <utility>

std::optional<EventOutputs> EventOutputs::open(OutputSettings settings, std::string& why) {
  EventOutputs outputs;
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
    if (file_ && !file_->write(event, why)) problems.push_back(why);
    if (hook_) hook_->add(event);
  }
  if (auto why = service(now)) problems.push_back(std::move(*why));
  return problems;
}

std::optional<std::string> EventOutputs::service(Clock::time_point now) {
  return hook_ ? hook_->service(now) : std::nullopt;
}

bool EventOutputs::reopen(std::string& why) { return file_ ? file_->reopen(why) : true; }

std::vector<std::string> EventOutputs::finish() {
  return hook_ ? hook_->finish() : std::vector<std::string>{};
}
