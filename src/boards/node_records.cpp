/*
 * Turns one read of a node file into a BoardLook, leaving the meaning of each record to the
 * read_node it is given. The caller's last vector carries state between looks: an unsettled read
 * is answered from it alone, and a record the file lacks resets its entry.
 */
#include "boards/node_records.h"

BoardLook look_at_node_records(const NodeRecordFile& file, int nodes, std::vector<SeenNode>& last,
                               const NodeRecordReader& read_node) {
  BoardLook look;
  last.resize(static_cast<std::size_t>(nodes));
  const FileBytes bytes = read_whole_file(file.path, file.limit);
  if (bytes.outcome == ReadOutcome::unsettled) {
    look.warnings.push_back(read_problem(file.path, bytes) + "; the last whole read is shown");
    for (const SeenNode& seen : last) look.nodes.push_back(seen.node);
    return look;
  }
  const bool read = bytes.outcome == ReadOutcome::read;
  if (!read)
    look.warnings.push_back(read_problem(file.path, bytes) + "; every node shows off-hook");
  else if (bytes.bytes.size() % file.record != 0)
    look.warnings.push_back(file.path + " ends partway through a node's record");
  for (int node = 1; node <= nodes; ++node) {
    SeenNode& seen = last[static_cast<std::size_t>(node - 1)];
    // With 15-byte records and first_record 0, node 3 starts at byte 30 and needs a file of 45
    // bytes; with 100-byte records and first_record 1 it starts at byte 300.
    const std::size_t at = (file.first_record + static_cast<std::size_t>(node - 1)) * file.record;
    if (!read || bytes.bytes.size() < at + file.record) {
      if (read && file.warn_missing_record)
        look.warnings.push_back("node " + std::to_string(node) + ": " + file.path +
                                " has no whole record for it");
      // Without this reset, a later unsettled read would show the node as it was before its record
      // went missing.
      seen = SeenNode{};
      look.nodes.push_back(seen.node);
      continue;
    }
    const std::string_view record = std::string_view(bytes.bytes).substr(at, file.record);
    look.nodes.push_back(read_node(node, record, seen, look.warnings));
  }
  return look;
}

std::string user_read_problem(const std::string& path, unsigned user, const FileBytes& bytes) {
  if (bytes.outcome == ReadOutcome::short_file)
    return "user " + std::to_string(user) + " is past the end of " + path;
  return read_problem(path, bytes);
}
