#pragma once
// One kind of board's own record of who is on, behind one interface: each
// source reads its board's files (read-only, never locked) and answers, for
// each node, its state, the board's own word for it and its caller, each of
// the caller's fields known or not.

#include <optional>
#include <string>
#include <vector>

#include "boards/node_state.h"

// A caller as a board's files name them. Text is in the PC's character set
// (CP437), whatever the board wrote it in. A field the board does not keep is
// not known: it is shown blank and left out, never taken as 0 or "".
struct BoardCaller {
  std::string first_name;  // or the whole name, where the board keeps one name
  std::string last_name;   // empty where the board keeps one name
  std::optional<std::string> location;
  std::optional<int> security_level;
  std::optional<int> minutes_left;
  bool operator==(const BoardCaller&) const = default;
};

// What a board says of one node.
struct BoardNode {
  NodeState state = NodeState::off_hook;
  // The board's own word for what the node is doing ("logon", "new user",
  // "event"...), in the PC's character set; empty where it has none.
  std::string word;
  std::optional<BoardCaller> caller;  // only in use, and only a caller the files name whole
  bool operator==(const BoardNode&) const = default;
};

// One look at a board: nodes 1 to N in order, and what the sysop should be
// told about files that could not be read whole (for --check).
struct BoardLook {
  std::vector<BoardNode> nodes;
  std::vector<std::string> warnings;
};

class BoardSource {
 public:
  virtual ~BoardSource() = default;
  // How many nodes the board's own files say it has; 0 when they do not say.
  virtual int board_nodes() = 0;
  // Reads the board's files once and says what nodes 1 to nodes are doing.
  // A source keeps what it last read whole, so that a file caught halfway
  // through a rewrite gives the last whole answer rather than a wrong one.
  virtual BoardLook look(int nodes) = 0;
  // The directories the source reads, for a watch on them.
  virtual std::vector<std::string> directories() const = 0;
};

// The character set a board's text is in.
enum class TextCharset {
  cp437,
  utf8,
  // UTF-8 when the whole text is valid UTF-8 and has a character of more than
  // one byte; the PC's set otherwise.
  automatic,
};
