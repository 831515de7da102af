/*
 * Builds the whole metrics document in one string and returns it, leaving the writing to the
 * caller. Each metric is a group: family writes its HELP and TYPE lines, then sample adds its
 * values, and the next group starts only when that one is complete, because the format wants all
 * lines of a metric together. Each sample carries the board label, escaped once at the start.
 */
#include "sessions/metrics_text.h"

#include <array>

#include "boards/node_state.h"

// Works in a single pass over the bytes, so a backslash it adds is not escaped again and UTF-8
// text goes through unchanged: a"b becomes a\"b.
std::string label_value(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

namespace {

// The help text goes in as it is, so it must hold no line feed or backslash.
void family(std::string& out, const char* name, const char* type, const char* help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// labels is what stands between the braces, its values already escaped.
void sample(std::string& out, const char* name, const std::string& labels, std::uint64_t value) {
  out += name;
  if (!labels.empty()) out += '{' + labels + '}';
  out += ' ';
  out += std::to_string(value);
  out += '\n';
}

}  // namespace

std::string metrics_text(const MetricsView& view, std::int64_t last_pass) {
  const std::string board = "board=\"" + label_value(view.board) + "\"";
  std::string out;
  family(out, "nodewatch_up", "gauge", "1 while nodewatch runs, 0 once it has stopped.");
  sample(out, "nodewatch_up", board, view.status.running ? 1 : 0);

  family(out, "nodewatch_node_state", "gauge",
         "1 for the state each node was last seen in, 0 for the others.");
  // Each node gets one sample per state listed here, so a node in use gives 0, 1, 0. A state
  // missing from this list would leave its nodes at 0 throughout.
  constexpr std::array states{NodeState::ready, NodeState::in_use, NodeState::off_hook};
  for (const StatusNode& node : view.status.nodes)
    for (NodeState state : states)
      sample(
          out, "nodewatch_node_state",
          board + ",node=\"" + std::to_string(node.node) + "\",state=\"" + state_word(state) + "\"",
          node.state == state ? 1 : 0);

  family(out, "nodewatch_sessions_total", "counter",
         "Sessions (callers) seen beginning on each node since nodewatch started.");
  for (const StatusNode& node : view.status.nodes) {
    // A node without an entry in the map is written as 0, so its series is there before its first
    // caller.
    const auto it = view.sessions.find(node.node);
    sample(out, "nodewatch_sessions_total", board + ",node=\"" + std::to_string(node.node) + "\"",
           it == view.sessions.end() ? 0 : it->second);
  }

  family(out, "nodewatch_calls_today", "gauge", "Calls begun since local midnight.");
  sample(out, "nodewatch_calls_today", board, static_cast<std::uint64_t>(view.status.calls_today));

  family(out, "nodewatch_last_pass_timestamp_seconds", "gauge",
         "When the last pass written here was made, in seconds since the epoch; rewritten at "
         "least once a minute while nodewatch runs.");
  // A negative time becomes 0, since the unsigned cast would turn -1 into 18446744073709551615.
  sample(out, "nodewatch_last_pass_timestamp_seconds", board,
         static_cast<std::uint64_t>(last_pass < 0 ? 0 : last_pass));

  // The broker's, only where one was asked for (--mqtt).
  const std::optional<BrokerHealth>& broker = view.status.broker;
  if (broker) {
    family(out, "nodewatch_mqtt_connected", "gauge", "1 while logged in to the MQTT broker.");
    sample(out, "nodewatch_mqtt_connected", board, broker->connected ? 1 : 0);
    family(out, "nodewatch_mqtt_queued", "gauge", "Events waiting for the MQTT broker.");
    sample(out, "nodewatch_mqtt_queued", board, broker->queued);
  }

  // Each output asked for, by the name of its option.
  const OutputsCounts& o = view.status.outputs;
  // counts refers into view, so nothing is copied.
  struct Output {
    const char* name;
    const std::optional<OutputCounts>& counts;
  };
  const Output outputs[] = {
      {"events", o.events}, {"on-event", o.hook}, {"log", o.log}, {"status-file", o.status_file}};
  family(out, "nodewatch_dropped_total", "counter",
         "Lines or events that never reached an output whole.");
  for (const Output& output : outputs)
    if (output.counts)
      sample(out, "nodewatch_dropped_total", board + ",output=\"" + output.name + "\"",
             output.counts->dropped);
  // These two stand outside the table because they have a dropped count but no failed one, and
  // must come before the next family starts.
  if (broker) sample(out, "nodewatch_dropped_total", board + ",output=\"mqtt\"", broker->dropped);
  sample(out, "nodewatch_dropped_total", board + ",output=\"stderr\"", o.messages_dropped);
  family(out, "nodewatch_failures_total", "counter",
         "Writes, or for on-event commands, that failed.");
  for (const Output& output : outputs)
    if (output.counts)
      sample(out, "nodewatch_failures_total", board + ",output=\"" + output.name + "\"",
             output.counts->failed);
  sample(out, "nodewatch_failures_total", board + ",output=\"metrics-file\"",
         view.metrics_file.failed);
  return out;
}
