#pragma once
// What the monitor knows about the board: the configuration, the file
// lookup's view of the watched directories, and for each node what it was
// last seen doing, its door file's lines, its countdown and where its panel
// was drawn, and the background the panels are drawn over. One value,
// passed to the scan and the drawing.

#include <sys/types.h>

#include <array>
#include <ctime>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boards/board_source.h"
#include "boards/door_formats.h"
#include "config/file_lookup.h"
#include "config/read_config.h"
#include "console/console.h"
#include "layout/screen_map.h"
#include "nodes/door_file.h"
#include "nodes/node_seen.h"
#include "watch/directory_watch.h"

// The countdown of the caller's minutes: the minute their time runs out,
// fixed when the caller is first seen, and the caller's name (the door file's
// first and last name lines, as read) it was fixed for: another name there
// means another caller.
struct CountdownLatch {
  bool set = false;
  std::int64_t end_minute = 0;  // minute since the epoch
  DoorFileSlot first_name{};
  DoorFileSlot last_name{};
};

// Where each caller panel field was last drawn, so that a shorter text
// written over it, or the node going off-hook, leaves nothing behind.
struct PanelCover {
  std::array<TextCover, panel_fields> field;
};

// What became of a node's door file in the last pass.
enum class DoorFileRead {
  not_read,    // the node is not in use
  read,        // read whole: its lines are the node's
  absent,      // neither name opened
  incomplete,  // fewer lines than the minutes line: the board is still writing it
  failed,      // a read failed partway
};
struct DoorFileOutcome {
  DoorFileRead how = DoorFileRead::not_read;
  int lines = 0;         // slots filled, when incomplete
  int error = 0;         // errno, when failed
  bool by_node = false;  // the file opened was the one named by node
  // The file was one of the other door files (DOOR.SYS...), not DORINFO: its
  // caller is the node's caller, and its lines are not kept.
  std::optional<DoorFormat> format;
  std::string path;  // the other door file read, when format is set
};

// Which door file names a semaphore board's callers, and in what
// character set it is written.
struct DoorFileChoice {
  // The file --door-file named; no format with named set is DORINFO alone.
  // Unnamed: DORINFO when the node's directory has one, otherwise the first
  // of the other door files it holds.
  bool named = false;
  std::optional<DoorFormat> format;
  TextCharset charset = TextCharset::cp437;
};

// What the board's watch was asked to tell of a node's files.
struct NodeFileIds {
  WatchId ready = -1;
  WatchId busy = -1;
  WatchId door_file = -1;
  WatchId by_node = -1;
  // DOOR.SYS, DOOR32.SYS, CHAIN.TXT and CALLINFO.BBS, in door_formats()' order.
  std::vector<WatchId> others;
};

// A door file read whole, as fstat gave it when it was opened, to know it
// again by one stat without reading it: while the same file stands at its
// name with the same size and times, it holds what was read. Only known so
// when its change time is its own kernel's clock (change_times_are_ours)
// and was well before the read began, so that any later change gives it
// another change time.
struct DoorFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const DoorFileStamp& o) const;
};

struct NodeWatch {
  std::optional<NodeState> state;  // none before the first scan
  NodeFileIds told;                // when the board is watched
  // The lines of the last door file read whole; one read short or with an
  // error is never mixed into them.
  DoorFileLines door_file;
  DoorFileOutcome door_read;
  // Its DORINFO, read whole under its own name, that may be known again by
  // a stat (DoorFileStamp); none otherwise.
  std::optional<DoorFileStamp> door_stamp;
  CountdownLatch latch;
  PanelCover cover;
  // The caller this pass read: only for a node in use whose door file was
  // read whole, or that its board names.
  std::optional<CallerRecord> caller;
  // The board's own word for the node this pass; empty for the semaphores.
  std::string word;
  // The caller is drawn from its fields rather than from DORINFO's lines:
  // the board's own source, or another door file, named them.
  bool caller_from_fields = false;
};

struct Board {
  // The sysop.cfg of a semaphore board; empty for a board with a source.
  Config config;
  // The board's own source, for a board that is not the semaphore board:
  // its files say what each node is doing. Shared, so that a Board copies.
  std::shared_ptr<BoardSource> source;
  std::string source_kind;  // its kind's name, and where it is
  std::string source_dir;
  std::vector<std::string> source_warnings;  // what the last look could not read whole
  std::vector<WatchId> source_told;          // the source's directories, when watched
  DoorFileChoice door_choice;
  int nodes = 0;  // nodes 1 to this many are watched
  FileLookup lookup;
  std::vector<NodeWatch> watches;  // one a watched node, node 1 first
  // Told which files changed, once watch_board has begun it: a pass then
  // reads only the nodes whose files changed. Without it, every pass reads
  // every node.
  std::optional<DirectoryWatch> told;
  // The screen as the background drew it, before any label or caller: what
  // a cleared field gives back. A blank screen until the monitor sets it.
  ScreenCells background{};
  // Counts the reads that found a node other than it was: its state, its
  // word, its caller or its door file's lines. While it stays the same,
  // what the nodes show and what a pass hands on stay the same too.
  std::uint64_t changes = 0;
  // The nodes a pass reads again whatever it is told (scan_changes): never
  // read, or their door file caught half written or failed to read.
  std::vector<int> unsettled;

  NodeWatch& watch(int node) { return watches[static_cast<std::size_t>(node - 1)]; }
  const NodeWatch& watch(int node) const { return watches[static_cast<std::size_t>(node - 1)]; }
  const NodeFiles& files_of(int node) const { return config.files_of(node); }
};

// A board of nodes 1 to nodes (0 to the nodes config names kept) watching
// config's files.
Board make_board(Config config, int nodes, DoorFileChoice door_choice = {});
// A board of nodes 1 to nodes whose own source says what they are doing.
Board make_source_board(std::shared_ptr<BoardSource> source, std::string kind, std::string dir,
                        int nodes);

// The other door file called name (DOOR.SYS...) in a node's directory, the
// directory its DORINFO is in.
std::string other_door_file(const NodeFiles& files, const char* name);

// What the last pass saw of each watched node, node 1 first.
std::vector<NodeSeen> seen_by_pass(const Board& board);
