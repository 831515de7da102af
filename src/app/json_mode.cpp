#include "app/json_mode.h"

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/plain_output.h"
#include "console/printable.h"
#include "app/report_setup.h"
#include "config/decimal.h"
#include "nodes/check_node.h"
#include "nodes/dorinfo.h"
#include "nodes/node_tables.h"

namespace {

using Json = nlohmann::ordered_json;

Json caller_of(int n) {
  const dorinfo_lines& lines = dorinfo_of(n);
  auto text = [&](int slot) { return cp437_characters(slot_line(lines, slot)); };
  auto number = [&](int slot) { return decimal_low16(lines.info[slot].data()); };
  return Json{{"first_name", text(first_name_slot)},
              {"last_name", text(last_name_slot)},
              {"location", text(location_slot)},
              {"security_level", number(security_slot)},
              {"minutes_left", number(minutes_slot)}};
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
  const int nodes = report_node_count(line, "--json");
  if (nodes == 0) return 1;
  report_read_config(STDERR_FILENO);

  Json list = Json::array();
  for (int n = 1; n <= nodes; ++n) {
    const std::int16_t state = semaphore_state(n);
    Json node{{"node", n}, {"state", state_word(state)}, {"caller", nullptr}};
    if (state == NODE_IN_USE && read_dorinfo(n)) node["caller"] = caller_of(n);
    list.push_back(std::move(node));
  }
  const Json doc{{"nodes", std::move(list)}};
  return write_stdout(escape_del(doc.dump(2)) + "\n") ? 0 : 1;
}
