#pragma once
// The metrics file (--metrics-file) as Prometheus' text format, for
// node_exporter's textfile collector: each node's state, the sessions seen
// on it, the calls of today, when the monitor last wrote its passes, and how
// each output has fared.

#include <cstdint>
#include <map>
#include <string>

#include "sessions/status_view.h"

struct MetricsView {
  std::string board;  // the board label: its name
  // The nodes, the calls of today, the outputs, the broker (with --mqtt).
  StatusView status;
  std::map<int, std::uint64_t> sessions;  // sessions begun on each node since the start
  OutputCounts metrics_file;              // the metrics file's own writes that failed
  bool operator==(const MetricsView&) const = default;
};

// The document for view, its passes last written at last_pass (seconds
// since the epoch). nodewatch_up is view.status.running.
std::string metrics_text(const MetricsView& view, std::int64_t last_pass);

// text as a Prometheus label value: backslash, double quote and line feed
// escaped.
std::string label_value(const std::string& text);
