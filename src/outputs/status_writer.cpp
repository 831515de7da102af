#include "outputs/status_writer.h"

#include <utility>

#include "outputs/status_file.h"
#include "sessions/json_text.h"

std::string StatusWriter::write(const StatusView& view, std::int64_t now) {
  if (jobs_) {
    // Counted as written until its result says otherwise.
    jobs_->post(
        kind_, ++posted_,
        [path = path_, text = status_document(view, now, public_), mode = mode_] {
          return replace_file_atomically(path, text, mode);
        },
        true);
    last_written_ = true;
    written_at_ = now;
    return {};
  }
  std::string why = replace_file_atomically(path_, status_document(view, now, public_), mode_);
  last_written_ = why.empty();
  if (!why.empty()) {
    ++failures_;
    return why;
  }
  written_at_ = now;
  ++writes_;
  return {};
}

std::string StatusWriter::take_result(const BackgroundJobs::Result& result) {
  if (result.problem.empty()) {
    ++writes_;
    return {};
  }
  ++failures_;
  if (result.tag == posted_) last_written_ = false;
  return result.problem;
}

std::string StatusWriter::update(StatusView view, std::int64_t now) {
  if (stopped_) return {};
  // What a public file leaves out cannot make it change.
  if (public_) view = without_levels_and_minutes(std::move(view));
  const bool unchanged = last_written_ && last_ && *last_ == view;
  last_ = std::move(view);
  // A clock set back counts as a heartbeat due, so that generated never
  // stands still for longer than one.
  const bool heartbeat = now - written_at_ >= heartbeat_seconds || now < written_at_;
  if (unchanged && !heartbeat) return {};
  return write(*last_, now);
}

std::string StatusWriter::stop(std::int64_t now, const OutputsCounts& outputs) {
  if (stopped_ || !last_) return {};
  stopped_ = true;
  last_->running = false;
  last_->outputs = outputs;
  return write(*last_, now);
}

std::string StatusWriter::restate_outputs(const OutputsCounts& outputs) {
  if (!stopped_ || !last_ || last_->outputs == outputs) return {};
  last_->outputs = outputs;
  return write(*last_, written_at_);
}
