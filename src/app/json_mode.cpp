#include "app/json_mode.h"

#include <unistd.h>

#include "app/plain_output.h"
#include "app/report_setup.h"
#include "nodes/board.h"
#include "nodes/scan.h"
#include "sessions/json_text.h"

int run_json(const CommandLine& line) {
  std::optional<Board> board = report_board(line, "--json", STDERR_FILENO);
  if (!board) return 1;
  read_states(*board);
  read_callers(*board);
  return write_stdout(nodes_document(seen_by_pass(*board))) ? 0 : 1;
}
