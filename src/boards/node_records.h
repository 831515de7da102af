#pragma once
// A board's node file of fixed-size records, one a node (Synchronet's
// node.dab, WWIV's instance.dat), looked at as the board goes on writing it:
// read whole, a file caught changing giving the last whole look, a record
// the file does not hold whole giving a node that is not answering. And the
// user a record names, read from the board's user file.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_file.h"
#include "boards/board_source.h"

// What a node was last seen as, and the user its record named.
struct SeenNode {
  BoardNode node;
  unsigned user = 0;
};

struct NodeRecordFile {
  std::string path;
  std::size_t record = 0;           // bytes a record
  std::size_t first_record = 0;     // the record of node 1
  std::size_t limit = 0;            // bytes read at the most
  bool warn_missing_record = true;  // a record the file lacks is a warning (not a node never run)
};

// Reads a node's record: what it says, with what it said last time, and
// any warnings. last is the node's to keep.
using NodeRecordReader = std::function<BoardNode(int node, std::string_view record, SeenNode& last,
                                                 std::vector<std::string>& warnings)>;

// Nodes 1 to nodes of file, each record given to read_node; last holds what
// each node was last seen as, for a file caught changing.
BoardLook look_at_node_records(const NodeRecordFile& file, int nodes, std::vector<SeenNode>& last,
                               const NodeRecordReader& read_node);

// Why a user's record could not be read from a user file, for the sysop:
// "user 7 is past the end of PATH", or read_problem's words.
std::string user_read_problem(const std::string& path, unsigned user, const FileBytes& bytes);
