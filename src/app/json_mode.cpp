#include "app/json_mode.h"

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/plain_output.h"
#include "app/report_setup.h"
#include "console/printable.h"
#include "nodes/board.h"
#include "nodes/node_seen.h"
#include "nodes/scan.h"

namespace {

using Json = nlohmann::ordered_json;

Json caller_json(const CallerRecord& caller) {
  return Json{{"first_name", cp437_characters(caller.first_name)},
              {"last_name", cp437_characters(caller.last_name)},
              {"location", cp437_characters(caller.location)},
              {"security_level", caller.security_level},
              {"minutes_left", caller.minutes_left}};
}

// The writer escapes the C0 controls but leaves DEL as it is; in UTF-8 that
// byte is only ever DEL itself, so it is escaped here.
std::string escape_del(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\x7f')
      out += "\\u007f";
    else
      out += c;
  }
  return out;
}

}  // namespace

int run_json(const CommandLine& line) {
  std::optional<Board> board = report_board(line, "--json", STDERR_FILENO);
  if (!board) return 1;
  read_states(*board);
  read_callers(*board);

  Json list = Json::array();
  for (const NodeSeen& seen : seen_by_pass(*board)) {
    Json node{{"node", seen.node}, {"state", state_word(seen.state)}, {"caller", nullptr}};
    if (seen.caller) node["caller"] = caller_json(*seen.caller);
    list.push_back(std::move(node));
  }
  const Json doc{{"nodes", std::move(list)}};
  return write_stdout(escape_del(doc.dump(2)) + "\n") ? 0 : 1;
}
