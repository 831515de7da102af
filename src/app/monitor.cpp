#include "app/monitor.h"

#include <cctype>
#include <cstdint>

#include "app/check_mode.h"
#include "app/json_mode.h"
#include "app/plain_output.h"
#include "config/decimal.h"
#include "config/read_config.h"
#include "console/console.h"
#include "layout/screen_map.h"
#include "nodes/caller_bell.h"
#include "nodes/check_node.h"
#include "nodes/node_tables.h"
#include "nodes/print_text.h"
#include "screen/draw_screen.h"
#include "screen/sys_time.h"

namespace {

[[noreturn]] void refuse(int status) {
  getch();
  end_program(status);
}

// Asks whether to quit; returns only when the answer is N.
void confirm_quit() {
  window(confirm_window.left, confirm_window.top, confirm_window.right, confirm_window.bottom);
  textcolor(0);
  textbackground(15);
  cprintf("Are You Sure? Y/N\r");
  const int answer = getch();
  const std::uint8_t choice =
      static_cast<std::uint8_t>(answer < 0 ? 0 : std::toupper(answer & 0xFF));
  if (choice != 'N') end_program(0);
  textbackground(0);
  clreol();
  window(1, 1, screen_columns, screen_rows);
}

}  // namespace

int nodewatch_main(int argc, char** argv) {
  CommandLine line;
  if (!parse_command_line(argc, argv, line)) return usage_error_status;
  if (line.mode != RunMode::monitor) return run_plain_mode(line);
  return run_monitor(line);
}

int run_plain_mode(const CommandLine& line) {
  switch (line.mode) {
    case RunMode::help:
      return write_stdout(usage_text()) ? 0 : 1;
    case RunMode::version:
      return write_stdout(version_text()) ? 0 : 1;
    case RunMode::check:
      return run_check(line);
    case RunMode::json:
      return run_json(line);
    case RunMode::monitor:
      break;
  }
  return usage_error_status;
}

int run_monitor(const CommandLine& line) {
  directvideo = 0;
  if (!line.has_count) {
    print_message("You MUST enter a number of nodes parameter....");
    print_message("\nPress ANY key to exit!\n");
    refuse(1);
  }
  MAX_NODES = decimal_low16(line.count.c_str());
  if (MAX_NODES > 4) {
    print_message("\nOnly 4 nodes (Max) are supported by this program!\n");
    print_message("Press ANY key to exit!");
    refuse(1);
  }
  if (MAX_NODES == 0) {
    print_message("\nZero NODES is the same as exit!!\n");
    print_message("Just making sure I am awake??\n");
    print_message("Press ANY key to continue!\n");
    refuse(0);
  }

  caller_bell = line.bell;
  read_config();
  draw_screen();
  gotoxy(key_hint_at.x, key_hint_at.y);
  textcolor(15);
  cprintf("Press 'q' to quit!");

  // A key still waiting when a pass would begin ends the program.
  while (!bioskey(1)) {
    check_node();
    sys_time();
    get_user_info();
    if (bioskey(1)) {
      const std::uint8_t key = static_cast<std::uint8_t>(bioskey(0) & 0xFF);
      if (key == 'q') confirm_quit();
    }
  }
  end_program(0);
}
