/*
 * Draws a scrollable node list into page_ and puts it in front of the console's screen. Showing
 * the list, a key it takes, a pass and a declined quit question all come down to draw, which does
 * nothing while the list is hidden and notes what it drew for. Later calls lean on those notes:
 * draw_for_pass to skip a redraw, take_key to scroll by the height last drawn.
 */
#include "app/node_list_screen.h"

#include <algorithm>

#include "config/ascii_case.h"
#include "layout/list_map.h"
#include "nodes/minutes_left.h"
#include "terminal/renderer.h"

int NodeListScreen::rows_wanted() const {
  // A terminal too small shows the size notice; the list is drawn for the
  // smallest that shows it whole.
  return std::clamp(console_.terminal_size().rows, Renderer::needed_rows, max_screen_rows);
}

void NodeListScreen::show() {
  shown_ = true;
  console_.set_keys_end_pauses(true);
  draw();
}

void NodeListScreen::hide() {
  shown_ = false;
  console_.set_keys_end_pauses(false);
  console_.hide_page();
  console_.screen().set_rows(screen_rows);
}

NodeListScreen::Drawn NodeListScreen::now_drawing() const {
  return {board_ ? board_->changes : 0, epoch_minute(console_.clock_seconds()), rows_wanted()};
}

void NodeListScreen::draw_for_pass() {
  if (shown_ && board_ && drawn_ == now_drawing()) return;
  draw();
}

void NodeListScreen::draw(bool only_resized) {
  if (!shown_) return;
  const int rows = rows_wanted();
  if (only_resized && rows == rows_) return;
  // Noted before the clock is read for the list itself: if the minute turns in between, the next
  // pass finds a difference and draws again.
  if (board_) drawn_ = now_drawing();
  rows_ = rows;
  console_.screen().set_rows(rows);
  const std::int64_t now = console_.clock_seconds();
  const ListPage list =
      board_ ? board_list(*board_, view_, times_, now, list_room(rows)) : content_(view_, now);
  listed_ = static_cast<int>(list.rows.size());
  page_ = draw_list_page(list, view_, now, rows,
                         board_ ? ListHints{board_->nodes <= panel_nodes} : hints_);
  console_.show_page(page_, page_top_row);
}

bool NodeListScreen::take_key(const Keystroke& key) {
  const int listed = board_ ? static_cast<int>(listed_nodes(*board_, view_).size()) : listed_;
  if (key.ch == list_filter_key) {
    view_.in_use_only = !view_.in_use_only;
    // The filter changes which rows there are, so an old scroll position would no longer fit.
    view_.first = 0;
  } else if (key.ch != 0 || !scroll_list(view_, key.named, listed, list_room(rows_))) {
    return false;
  }
  draw();
  return true;
}

bool NodeListScreen::confirm_quit(const std::function<void()>& wait_for_answer) {
  ask_quit_on_list(page_);
  console_.show_page(page_, page_top_row);
  wait_for_answer();
  const int answer = console_.getch();
  // Input that has ended (below 0) becomes 0, which is not N and so quits.
  const int choice = answer < 0 ? 0 : ascii_upper(answer & 0xFF);
  if (choice != 'N') return true;
  draw();
  return false;
}
