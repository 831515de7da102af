#include <unistd.h>

#include "shell/command_line.h"
#include "shell/console/console.h"
#include "shell/console/terminal_device.h"
#include "shell/monitor.h"

int main(int argc, char** argv) {
  CommandLine line;
  if (!parse_command_line(argc, argv, line)) return usage_error_status;
  // Only the monitor takes over the terminal; the other modes print and end.
  if (line.mode != RunMode::monitor) return run_plain_mode(line);
  TerminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
  console_use(terminal);
  return run_monitor(line);
}
