#pragma once
// The node list as the monitor shows it: a page in front of the board
// screen below its title bar, as tall as the terminal, drawn anew after
// each pass, each key and a change of the terminal's size. While it shows,
// a key ends the spinner's pauses, so that scrolling answers at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "console/console.h"
#include "nodes/board.h"
#include "nodes/node_list.h"

class NodeListScreen {
 public:
  // What another list shows at now (a fleet's, --remote), viewed so.
  using Content = std::function<ListPage(const NodeListView& view, std::int64_t now)>;

  // The board's nodes.
  NodeListScreen(Board& board, Console& console) : board_(&board), console_(console) {}
  // Another list's rows, with hints.
  NodeListScreen(Content content, Console& console, ListHints hints)
      : console_(console), content_(std::move(content)), hints_(hints) {}
  NodeListScreen(const NodeListScreen&) = delete;
  NodeListScreen& operator=(const NodeListScreen&) = delete;

  bool shown() const { return shown_; }
  // Puts the list in front (at once, drawn for now), or takes it away and
  // the board screen shows again at the PC's height.
  void show();
  void hide();

  // What a pass saw: since when each node is in its state.
  void take_pass() {
    if (board_) times_.update(*board_, console_.clock_seconds());
  }
  // Draws the list for now and puts it in front, when it shows; also when
  // the terminal's size changed since it was last drawn, when only_resized.
  void draw(bool only_resized = false);
  // The same after a pass: the board's list only when what it shows may
  // have changed since it was drawn (the nodes, the minute, the terminal's
  // rows); another list's rows every time.
  void draw_for_pass();

  // A key for the list: scrolling, or a toggles of the nodes in use only.
  // False for any other key.
  bool take_key(const Keystroke& key);

  // Asks "Are You Sure? Y/N" on the list's hints row, then wait_for_answer
  // until a key comes; true unless the answer is N, after which the list
  // shows as before.
  bool confirm_quit(const std::function<void()>& wait_for_answer);

 private:
  // The terminal's rows, as many as the list can use.
  int rows_wanted() const;

  Board* board_ = nullptr;  // or content_
  Console& console_;
  Content content_;
  ListHints hints_;
  int listed_ = 0;  // rows of the list last drawn
  NodeListView view_;
  StateTimes times_;
  bool shown_ = false;
  int rows_ = 0;  // of the list last drawn
  TextScreen page_;
  // What the board's list last drawn showed: the board's changes, the
  // minute and the rows it was drawn for.
  struct Drawn {
    std::uint64_t changes = 0;
    std::int64_t minute = 0;
    int rows = 0;
    bool operator==(const Drawn&) const = default;
  };
  Drawn now_drawing() const;
  std::optional<Drawn> drawn_;
};
