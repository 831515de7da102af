#pragma once
// The node list: one row a node, for a board of more nodes than there are
// panels, or for any board on key v. Each row shows the node, its status
// label in the panels' colours, the caller's name, location and security
// level, the minutes left counting down as in the panels, and since when
// the node has been in its state. Drawn whole as a page (console/console.h)
// in front of the board screen below its title bar, as tall as the
// terminal; scrolled by the arrows, Page Up and Down, Home and End, and cut
// down to the nodes in use on key a.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/device.h"
#include "console/text_screen.h"
#include "nodes/board.h"

// Which of the listed nodes the list starts at, and whether it lists only
// the nodes in use.
struct NodeListView {
  int first = 0;  // index into listed_nodes
  bool in_use_only = false;
};

// Since when each node has been in its state, as the passes saw it; a node
// seen in its state at the first pass has been in it since before then.
class StateTimes {
 public:
  struct Since {
    std::int64_t at = 0;  // seconds since the epoch
    bool before_start = true;
  };
  // Takes what the last pass saw of every node, at now.
  void update(const Board& board, std::int64_t now);
  Since of(int node) const;

 private:
  std::vector<std::optional<NodeState>> states_;
  std::vector<Since> since_;
};

// How many nodes' rows a list on a screen of rows rows has room for.
int list_room(int rows);

// The nodes the view lists, node 1 first.
std::vector<int> listed_nodes(const Board& board, const NodeListView& view);

// Moves the view by a scrolling key, kept so that the last row is used
// when there is more to show. False for any other key.
bool scroll_list(NodeListView& view, NamedKey key, int listed, int room);
// Keeps the view's first row in range after the nodes listed changed.
void clamp_list(NodeListView& view, int listed, int room);

// What the key hints say besides the keys every list has: whether key v
// goes back to the panels.
struct ListHints {
  bool panels = false;
};

// One row of a list: a node's or, in a fleet (--remote), the heading of a
// board, above its nodes. Text is in the PC's character set, each byte
// drawn as its glyph.
struct ListRow {
  // A board's heading: its name, and whether its monitor is online and
  // since when; the fields below are not used.
  bool heading = false;
  std::string board;
  bool online = true;

  int node = 0;
  std::optional<NodeState> state;  // none: not seen yet, no label
  bool offline = false;            // its board's monitor is offline: no label, no caller
  std::string caller, from, level, left;
  std::string word;  // with no caller: the board's own word for what the node does, if any
  std::optional<StateTimes::Since> since;  // in its state (a heading: online or offline)
};

// What a list page shows: the card's title and count (its tabs, left and
// right), the rows listed, what shows when none is, and a notice on the
// card's bottom edge (empty for none), for a trouble that makes what is
// shown old.
struct ListPage {
  std::string title;
  std::string count;
  std::vector<ListRow> rows;
  std::string none_listed;
  std::string notice;
};

// The page for now, of rows rows (the terminal's), drawn from list_card_top
// down, scrolled as view says.
TextScreen draw_list_page(const ListPage& list, const NodeListView& view, std::int64_t now,
                          int rows, ListHints hints);

// What the board's list shows at now; a node in use's countdown is latched
// as the panels'. Only the rows that a page of room rows scrolled as view
// says shows are filled in; the others hold their node alone, their
// countdowns latched all the same, so that a pass over a long list does not
// build the text of rows nobody sees.
ListPage board_list(Board& board, const NodeListView& view, const StateTimes& times,
                    std::int64_t now, int room);

// The board's list for now as a page of rows rows.
TextScreen draw_node_list(Board& board, const NodeListView& view, const StateTimes& times,
                          std::int64_t now, int rows, ListHints hints);

// The quit question on the list's hints row, for an answer.
void ask_quit_on_list(TextScreen& page);
