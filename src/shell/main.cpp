#include <unistd.h>

#include "shell/console/console.h"
#include "shell/console/terminal_device.h"
#include "shell/monitor.h"

int main(int argc, char** argv) {
  TerminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
  console_use(terminal);
  return nodewatch_main(argc, argv);
}
