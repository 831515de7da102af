/*
 * Gets a board for the modes that report without waiting for a key, or says why there is none. The
 * board comes either from a source of its own or from sysop.cfg plus a node count, and each
 * failure is told here, so that a caller given nullopt has nothing left to print.
 */
#include "app/report_setup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "app/board_setup.h"
#include "app/plain_output.h"
#include "config/decimal.h"
#include "config/node_limit.h"
#include "config/read_config.h"

int report_node_count(const CommandLine& line, const char* option, int limit) {
  if (!line.has_count) {
    std::fprintf(stderr, "nodewatch: %s needs the number of nodes, 1 to %d\n", option, limit);
    return 0;
  }
  // Valid counts begin at 1, which leaves 0 free to mean that the refusal has been told.
  const int nodes = decimal_low16(line.count.c_str());
  if (nodes < 1 || nodes > limit) {
    std::fprintf(stderr, "nodewatch: %s takes 1 to %d nodes, not '%s'\n", option, limit,
                 line.count.c_str());
    return 0;
  }
  return nodes;
}

std::optional<Board> report_board(const CommandLine& line, const char* option, int message_fd,
                                  MissingConfig missing) {
  std::string why;
  const std::optional<BoardSetup> setup = board_setup(line, why);
  if (!setup) {
    std::fprintf(stderr, "nodewatch: %s\n", why.c_str());
    return std::nullopt;
  }
  // Such a board is opened from its own source: neither the node count nor sysop.cfg is looked at
  // on this path.
  if (!setup->semaphores()) {
    std::optional<Board> board = open_source_board(*setup, line, why);
    if (!board) std::fprintf(stderr, "nodewatch: %s: %s\n", option, why.c_str());
    return board;
  }
  // Read before the count is checked because the limit depends on the outcome, an error included.
  std::variant<Config, ConfigError> config = read_config(line.door_names, setup->dir);
  // The count is told wrong before sysop.cfg missing, as the monitor tells them.
  const int nodes = report_node_count(line, option, node_limit(config));
  if (nodes == 0) return std::nullopt;
  if (const ConfigError* error = std::get_if<ConfigError>(&config)) {
    if (missing == MissingConfig::one_line) {
      std::string here = setup->dir.empty() ? "the current directory" : setup->dir;
      // With a null buffer getcwd allocates the string, hence the free; if it fails, the words
      // "the current directory" stay.
      if (char* cwd = setup->dir.empty() ? getcwd(nullptr, 0) : nullptr) {
        here = cwd;
        std::free(cwd);
      }
      std::fprintf(
          stderr, "nodewatch: cannot read sysop.cfg in %s%s\n", here.c_str(),
          setup->dir.empty() ? " (nodewatch reads it from the directory it starts in)" : "");
      return std::nullopt;
    }
    for (const char* text : config_error_lines(*error)) write_fd(message_fd, text);
    return std::nullopt;
  }
  // The configuration is moved into the board, so config must not be read after this.
  Board board = make_board(std::get<Config>(std::move(config)), nodes, door_file_choice(line));
  if (line.board) {
    board.source_kind = setup->kind->name;
    board.source_dir = setup->dir;
  }
  return board;
}
