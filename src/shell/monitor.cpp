/*
 * Runs the monitor from the command line to the exit: it checks the number of nodes, reads the
 * configuration, draws the screen, then loops over check_node, sys_time and get_user_info. Keys
 * are looked at between these passes, and the ways out go through end_program.
 */
#include "shell/monitor.h"

#include <cctype>
#include <cstdint>

#include "config/decimal.h"
#include "config/read_config.h"
#include "nodes/check_node.h"
#include "nodes/node_tables.h"
#include "nodes/print_text.h"
#include "screen/draw_screen.h"
#include "screen/sys_time.h"
#include "shell/console/console.h"

namespace {

[[noreturn]] void refuse(int status) {
  getch();
  end_program(status);
}

// Asks whether to quit; returns only when the answer is N.
void confirm_quit() {
  window(13, 23, 33, 24);
  textcolor(0);
  textbackground(15);
  // The 17 characters fit the 21-column window, so the return goes back to the start of the prompt
  // and clreol can wipe it.
  cprintf("Are You Sure? Y/N\r");
  const int answer = getch();
  // A negative answer, meaning no key, becomes 0 and so quits instead of asking for ever.
  const std::uint8_t choice =
      static_cast<std::uint8_t>(answer < 0 ? 0 : std::toupper(answer & 0xFF));
  // Keys other than n or N quit, Enter included.
  if (choice != 'N') end_program(0);
  textbackground(0);
  clreol();
  window(1, 1, 80, 25);
}

}  // namespace

int nodewatch_main(int argc, char** argv) {
  directvideo = 0;
  if (argc < 2) {
    print_message("You MUST enter a number of nodes parameter....");
    print_message("\nPress ANY key to exit!\n");
    refuse(1);
  }
  MAX_NODES = decimal_low16(argv[1]);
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

  read_config();
  draw_screen();
  gotoxy(31, 24);
  textcolor(15);
  cprintf("Press 'q' to quit!");

  // A key still waiting when a pass would begin ends the program.
  while (!bioskey(1)) {
    check_node();
    sys_time();
    get_user_info();
    // bioskey(1) looks without taking the key; bioskey(0) takes it. Keys other than a small q are
    // dropped here, and the loop goes on.
    if (bioskey(1)) {
      const std::uint8_t key = static_cast<std::uint8_t>(bioskey(0) & 0xFF);
      if (key == 'q') confirm_quit();
    }
  }
  end_program(0);
}
