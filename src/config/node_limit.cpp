/*
 * Takes the node limit from the configuration and words the refusal of a larger count.
 */
#include "config/node_limit.h"

#include <algorithm>

int node_limit(const std::variant<Config, ConfigError>& config) {
  const Config* read = std::get_if<Config>(&config);
  return read ? std::clamp(read->named_nodes(), panel_nodes, max_nodes) : panel_nodes;
}

std::string too_many_nodes_message(int limit) {
  const std::string count = std::to_string(limit);
  // A limit strictly between the two bounds comes from the lines of sysop.cfg.
  if (limit == panel_nodes || limit >= max_nodes)
    return "\nOnly " + count + " nodes (Max) are supported by this program!\n";
  return "\nOnly " + count + " nodes (Max) are named in sysop.cfg!\n";
}
