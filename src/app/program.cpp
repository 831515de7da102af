#include "app/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/check_mode.h"
#include "app/command_line.h"
#include "app/json_mode.h"
#include "app/monitor.h"
#include "app/plain_output.h"
#include "console/console.h"
#include "terminal/terminal_choice.h"
#include "terminal/terminal_device.h"

namespace {

// The modes that print and end without the monitor (--help, --check, ...).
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

int run_monitor_on_terminal(const CommandLine& line) {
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
                          choose_terminal_encoding(line.charset, line.colours, line.blink));
  Console console(&terminal);
  return run_monitor(line, console);
}

}  // namespace

int nodewatch_main(int argc, char** argv, Device* device) {
  CommandLine line;
  if (!parse_command_line(argc, argv, line)) return usage_error_status;
  // Only the monitor takes over the terminal; the other modes print and end.
  if (line.mode != RunMode::monitor) return run_plain_mode(line);
  if (!device) return run_monitor_on_terminal(line);
  Console console(device);
  return run_monitor(line, console);
}
