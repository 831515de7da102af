#include "app/json_mode.h"

#include <unistd.h>

#include "app/plain_output.h"
#include "app/report_setup.h"
#include "app/setup_warnings.h"
#include "config/read_config.h"
#include "nodes/board.h"
#include "nodes/scan.h"
#include "sessions/json_text.h"

int run_json(const CommandLine& line) {
  std::optional<Board> board = report_board(line, "--json", STDERR_FILENO);
  if (!board) return 1;
  scan_board(*board);
  // A door file that failed partway says nothing certain about its caller:
  // no document rather than one with a caller half read.
  for (int node = 1; node <= board->nodes; ++node) {
    if (board->watch(node).door_read.how == DoorFileRead::failed) {
      write_fd(STDERR_FILENO, "nodewatch: --json: " + door_file_problem(*board, node) + "\n");
      return 1;
    }
  }
  const std::vector<std::string> warnings =
      setup_warnings(*board, config_lines_as_written(board->source_dir));
  std::vector<std::vector<std::string>> unreadable;
  for (int node = 1; node <= board->nodes; ++node)
    unreadable.push_back(unreadable_paths(*board, node));
  return write_stdout(nodes_document(seen_by_pass(*board), warnings, unreadable)) ? 0 : 1;
}
