#pragma once
// Writers of other boards' own files, from the layouts the boards' sources
// give (cited in src/boards/): the bytes a Synchronet, WWIV, Magicka,
// GameSrv or Mystic board would leave, for tests to read back.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Synchronet: one node_t of ctrl/node.dab (15 bytes).
std::string synchronet_node(int status, int useron, int misc = 0);
// One record of data/user/name.dat: the alias ETX-padded to 25, CR LF.
std::string synchronet_name(std::string_view alias);
// One record of data/user/user.tab: 1000 bytes of tab-separated fields
// (number, alias, ..., location tenth, ..., level fiftieth), padded with tabs,
// ended by a line feed.
std::string synchronet_user(int number, std::string_view alias, std::string_view location,
                            std::string_view level);

// WWIV: config.dat (6228 bytes) naming datadir.
std::string wwiv_config(std::string_view datadir);
// One instancerec of instance.dat (100 bytes).
std::string wwiv_instance(int number, int user, int flags, int loc);
// One userrec of user.lst (1024 bytes).
std::string wwiv_user(std::string_view name, std::string_view city, std::string_view state, int sl,
                      bool deleted = false);

// Mystic: mystic.dat naming its data path and its telnet nodes, of 1.10's
// size (one RecConfig) unless size says otherwise.
std::string mystic_config(std::string_view data_path, int telnet_nodes = 4,
                          std::size_t size = 5282);
// One ChatRec of chatN.dat (117 bytes).
std::string mystic_chat(bool active, std::string_view name, std::string_view action,
                        std::string_view location);

// GameSrv: one node line of whoisonline.txt, CR LF ended.
std::string gamesrv_line(int node, std::string_view ip, std::string_view alias,
                         std::string_view status);
// The header line GameSrv starts the file with, CR LF ended.
std::string gamesrv_header();

// A whole board of one kind (as board_kinds names them) in dir, which
// exists: four nodes, node 1 waiting for a call, node 2 with JOSÉ of "Lima,
// Peru" at level 50 on it (as much of him as the board keeps, in its own
// character set) or, when on is false, waiting again after he has gone,
// node 3 on the line before the caller has given a name, and node 4 the
// board's own off-hook where it has one (offline, down), else waiting.
void write_sample_board(std::string_view kind, const std::string& dir, bool on);
// The kinds write_sample_board writes.
std::vector<std::string> sample_board_kinds();
