/*
 * Renders a view as metrics text and replaces the file with it, either directly or as a posted
 * background job. update writes when the values changed, the last write failed or the heartbeat is
 * due, and keeps the view so that stop and restate_outputs can write it again with final figures.
 * Failures are counted, and that count is itself part of the text.
 */
#include "outputs/metrics_writer.h"

#include <utility>

#include "outputs/status_file.h"

std::string MetricsWriter::write(MetricsView view, std::int64_t now) {
  view.metrics_file = counts();
  std::string text = metrics_text(view, now);
  if (jobs_) {
    jobs_->post(
        kind_, ++posted_,
        [path = path_, text = std::move(text)] { return replace_file_atomically(path, text); },
        true);
    // A posted job counts as written until take_result says otherwise.
    last_written_ = true;
    written_at_ = now;
    return {};
  }
  std::string why = replace_file_atomically(path_, text);
  last_written_ = why.empty();
  if (!why.empty()) {
    ++failures_;
    return "cannot write the metrics file: " + why;
  }
  written_at_ = now;
  return {};
}

std::string MetricsWriter::take_result(const BackgroundJobs::Result& result) {
  if (result.problem.empty()) return {};
  ++failures_;
  // Only the newest job's failure forces a rewrite: with posted_ at 5, a failure tagged 4 is
  // counted and reported, but job 5 carries later text.
  if (result.tag == posted_) last_written_ = false;
  return "cannot write the metrics file: " + result.problem;
}

std::string MetricsWriter::update(MetricsView view, std::int64_t now) {
  if (stopped_) return {};
  // The values as the file shows them, without the time: what a caller's
  // name or minutes do not show cannot make it change.
  view.metrics_file = counts();
  std::string values = metrics_text(view, 0);
  const bool unchanged = last_written_ && values == last_values_;
  last_values_ = std::move(values);
  last_ = std::move(view);
  // A clock set back counts as a heartbeat due.
  const bool heartbeat = now - written_at_ >= heartbeat_seconds || now < written_at_;
  if (unchanged && !heartbeat) return {};
  return write(*last_, now);
}

std::string MetricsWriter::stop(std::int64_t now, const OutputsCounts& outputs,
                                const std::optional<BrokerHealth>& broker) {
  if (stopped_ || !last_) return {};
  stopped_ = true;
  last_->status.running = false;
  last_->status.outputs = outputs;
  last_->status.broker = broker;
  return write(*last_, now);
}

std::string MetricsWriter::restate_outputs(const OutputsCounts& outputs) {
  if (!stopped_ || !last_ || last_->status.outputs == outputs) return {};
  last_->status.outputs = outputs;
  // Reusing written_at_ keeps the time of the last write instead of claiming a newer pass.
  return write(*last_, written_at_);
}
