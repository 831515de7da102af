#pragma once
// A board on real files in a temporary directory, as the tests, the
// benchmarks and the fuzz harnesses all set one up: a semaphore directory
// "sem/" and four node directories "n1/" to "n4/", "sysop.cfg" naming them,
// the semaphores a node's state leaves there, and door files.

#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"

class BoardFiles {
 public:
  // The lines of "sysop.cfg": the semaphore directory, then nodes 1 to 4.
  static constexpr std::string_view config_lines = "sem/\nn1/\nn2/\nn3/\nn4/\n";

  // The directories, and "sysop.cfg" naming them relative to the board, for
  // a program run in it.
  BoardFiles();

  // The lines of a "sysop.cfg" that names nodes 1 to nodes (at least 4),
  // node N in "nN/".
  static std::string config_lines_for(int nodes);
  // The directories of nodes 5 to nodes, for a board of more than four.
  void make_node_dirs(int nodes) const;

  // "sysop.cfg" of these lines as they are.
  void write_config(std::string_view lines) const;
  // "sysop.cfg" with each line's directory made absolute inside the board,
  // for a program run anywhere.
  void write_absolute_config(std::string_view relative_lines = config_lines) const;

  // A node's semaphores by state: 'r' ready, 'b' busy, 'B' both, '-'
  // neither; named in upper case, as a DOS-hosted board writes them, when
  // upper is set. The files wanted are made before the others go, so that a
  // program watching never sees a node pass through a state in between.
  void set(int node, char state, bool upper = false) const;
  void set_all(char state, bool upper = false) const;

  void door_file(int node, std::string_view contents, std::string_view name = "dorinfo1.def") const;

  const std::string& path() const { return dir.path(); }

  TempDir dir;
};
