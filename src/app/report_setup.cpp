#include "app/report_setup.h"

#include <cstdio>

#include "app/plain_output.h"
#include "config/decimal.h"
#include "config/read_config.h"
#include "console/console.h"
#include "nodes/node_tables.h"

int report_node_count(const CommandLine& line, const char* option) {
  if (!line.has_count) {
    std::fprintf(stderr, "nodewatch: %s needs the number of nodes, 1 to 4\n", option);
    return 0;
  }
  const int nodes = decimal_low16(line.count.c_str());
  if (nodes < 1 || nodes > max_watched_nodes) {
    std::fprintf(stderr, "nodewatch: %s takes 1 to 4 nodes, not '%s'\n", option,
                 line.count.c_str());
    return 0;
  }
  return nodes;
}

void report_read_config(int message_fd) {
  PlainDevice plain(message_fd);
  // The console lets go of the device however read_config leaves.
  struct Detach {
    ~Detach() { console_detach(); }
  } detach;
  console_use(plain);
  read_config();
}

const char* state_word(std::int16_t state) {
  switch (state) {
    case NODE_READY:
      return "ready";
    case NODE_IN_USE:
      return "in use";
    default:
      return "off-hook";
  }
}
