// What contrib/ gives a Prometheus over --metrics-file, checked by
// Prometheus' own promtool: the alerts fire for the board they are about and
// for no other, and every query of the Grafana dashboard and of the console
// page is one Prometheus takes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/json_value.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string contrib = std::string(SOURCE_DIR) + "/contrib";
const std::string rules = contrib + "/prometheus/nodewatch-rules.yml";

struct Ran {
  int status;
  std::string output;
};

// promtool with the arguments given (our own temporary paths only).
Ran promtool(const std::string& args) {
  Ran r{-1, {}};
  FILE* p = popen(("promtool " + args + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
    r.output.append(buffer, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

bool have_promtool() { return std::system("command -v promtool >/dev/null") == 0; }

std::string yaml_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Each board's series over ten minutes: "stuck" runs but its passes stopped
// at the start, "fine" writes its heartbeat every minute, "stopped" stopped
// cleanly, "away" lost its broker, "lossy" dropped events for the broker.
TEST(PrometheusFiles, TheAlertsFireForTheirBoardAlone) {
  if (!have_promtool()) GTEST_SKIP() << "no promtool here (Debian's prometheus)";
  TempDir dir;
  dir.write("alerts-test.yml", R"(rule_files: [)" + rules + R"(]
evaluation_interval: 1m
tests:
  - interval: 1m
    input_series:
      - {series: 'nodewatch_up{job="node",board="stuck"}', values: '1x10'}
      - {series: 'nodewatch_last_pass_timestamp_seconds{job="node",board="stuck"}', values: '0x10'}
      - {series: 'nodewatch_up{job="node",board="fine"}', values: '1x10'}
      - {series: 'nodewatch_last_pass_timestamp_seconds{job="node",board="fine"}', values: '0+60x10'}
      - {series: 'nodewatch_mqtt_connected{job="node",board="fine"}', values: '1x10'}
      - {series: 'nodewatch_dropped_total{job="node",board="fine",output="mqtt"}', values: '0x10'}
      - {series: 'nodewatch_up{job="node",board="stopped"}', values: '1 1 0x8'}
      - {series: 'nodewatch_last_pass_timestamp_seconds{job="node",board="stopped"}', values: '0 60 60x8'}
      - {series: 'nodewatch_mqtt_connected{job="node",board="away"}', values: '1 0x9'}
      - {series: 'nodewatch_dropped_total{job="node",board="lossy",output="mqtt"}', values: '0x5 3x5'}
    alert_rule_test:
      - eval_time: 10m
        alertname: NodewatchSilent
        exp_alerts:
          - exp_labels: {job: node, board: stuck}
            exp_annotations: {summary: "nodewatch on stuck has written no pass for 10m 0s"}
      - eval_time: 10m
        alertname: NodewatchStopped
        exp_alerts:
          - exp_labels: {job: node, board: stopped}
            exp_annotations: {summary: "nodewatch on stopped has stopped"}
      - eval_time: 10m
        alertname: NodewatchBrokerAway
        exp_alerts:
          - exp_labels: {job: node, board: away}
            exp_annotations: {summary: "nodewatch on away has not been logged in to its MQTT broker for 5 minutes"}
      - eval_time: 10m
        alertname: NodewatchDropped
        exp_alerts:
          - exp_labels: {job: node, board: lossy, output: mqtt}
            exp_annotations: {summary: "nodewatch on lossy dropped 3 for mqtt"}
)");
  const Ran ran = promtool("test rules " + (dir / "alerts-test.yml"));
  EXPECT_EQ(ran.status, 0) << ran.output;
}

// The dashboard's and the console's queries, as recording rules that
// promtool parses, with Grafana's $board as "every board".
TEST(PrometheusFiles, EveryQueryOfTheDashboardsParses) {
  if (!have_promtool()) GTEST_SKIP() << "no promtool here (Debian's prometheus)";
  std::vector<std::string> queries;
  const Json dashboard = json_of(read_file(contrib + "/grafana/nodewatch.json"));
  ASSERT_TRUE(dashboard.is_object()) << "contrib/grafana/nodewatch.json is not JSON";
  for (const Json& panel : dashboard.at("panels").as_array())
    for (const Json& target : panel.at("targets").as_array())
      queries.push_back(
          std::regex_replace(text_of(target.at("expr")), std::regex(R"(\$board)"), ".+"));
  const std::size_t from_grafana = queries.size();
  const std::string console = read_file(contrib + "/prometheus/nodewatch.html");
  static const std::regex expr(R"re(expr: (?:"([^"]*)"|'([^']*)'))re");
  for (std::sregex_iterator m(console.begin(), console.end(), expr), end; m != end; ++m)
    queries.push_back((*m)[1].matched ? (*m)[1].str() : (*m)[2].str());
  EXPECT_GE(from_grafana, 8u);
  EXPECT_GE(queries.size() - from_grafana, 6u) << "the console's graphs";
  // Both show the same things: each graph of the console is on the dashboard.
  const std::set<std::string> dashboard_has(queries.begin(), queries.begin() + from_grafana);
  for (std::size_t i = from_grafana; i < queries.size(); ++i) {
    std::string with_board = std::regex_replace(queries[i], std::regex(R"(nodewatch_(\w+)\{)"),
                                                "nodewatch_$1{board=~\".+\",");
    with_board = std::regex_replace(with_board, std::regex(R"(nodewatch_(\w+)(?=[^\w{]|$))"),
                                    "nodewatch_$1{board=~\".+\"}");
    EXPECT_TRUE(dashboard_has.contains(with_board)) << queries[i] << " as " << with_board;
  }

  std::string recording = "groups:\n  - name: dashboards\n    rules:\n";
  for (std::size_t i = 0; i < queries.size(); ++i)
    recording += "      - record: dashboard_query_" + std::to_string(i) +
                 "\n        expr: " + yaml_quoted(queries[i]) + "\n";
  TempDir dir;
  dir.write("queries.yml", recording);
  const Ran ran = promtool("check rules " + (dir / "queries.yml"));
  EXPECT_EQ(ran.status, 0) << ran.output << recording;
}

}  // namespace
