#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "app/monitor.h"
#include "console/console.h"
#include "terminal/terminal_choice.h"
#include "terminal/terminal_device.h"

int main(int argc, char** argv) {
  CommandLine line;
  if (!parse_command_line(argc, argv, line)) return usage_error_status;
  // Only the monitor takes over the terminal; the other modes print and end.
  if (line.mode != RunMode::monitor) return run_plain_mode(line);
  // A terminal that cannot move its cursor would show every escape sequence
  // as text: refuse before anything is drawn.
  if (isatty(STDOUT_FILENO) == 1) {
    const char* term = std::getenv("TERM");
    const std::string refusal = unusable_terminal(term ? term : "");
    if (!refusal.empty()) {
      std::fputs(refusal.c_str(), stderr);
      return 1;
    }
  }
  TerminalDevice terminal(STDIN_FILENO, STDOUT_FILENO,
                          choose_terminal_encoding(line.charset, line.colours));
  console_use(terminal);
  return run_monitor(line);
}
