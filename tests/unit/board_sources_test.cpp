// The board sources read the files each kind of board writes, as the tests'
// own writers make them from the boards' cited layouts, and as a real WWIV
// board wrote them (tests can't run the other boards here).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "boards/board_kinds.h"
#include "boards/door_formats.h"
#include "tests/support/board_writers.h"
#include "tests/support/temp_dir.h"

// Readable failures.
void PrintTo(const BoardNode& node, std::ostream* os) {
  *os << state_word(node.state) << " \"" << node.word << "\"";
  if (!node.caller) return;
  // A question mark stands for a value the board didn't give, which is not the same as a location
  // that is known and empty, shown as "".
  const BoardCaller& c = *node.caller;
  *os << " caller \"" << c.first_name << "\" \"" << c.last_name << "\" location "
      << (c.location ? "\"" + *c.location + "\"" : "?") << " level "
      << (c.security_level ? std::to_string(*c.security_level) : "?") << " minutes "
      << (c.minutes_left ? std::to_string(*c.minutes_left) : "?");
}

namespace {

const std::string wwiv_fixtures = std::string(FIXTURES_DIR) + "/boards/wwiv";

// The whole name goes in first_name and last_name stays empty, as the sources are expected to give
// it. An argument left out means unknown: named("ANN") has no location, while named("SYSOP ONE",
// "", 255) has a known, empty one, and the tests tell the two apart.
std::optional<BoardCaller> named(std::string name, std::optional<std::string> location = {},
                                 std::optional<int> level = {}, std::optional<int> minutes = {}) {
  return BoardCaller{std::move(name), "", std::move(location), level, minutes};
}

// kind must be a name that board_kind_named knows, as its result is used without a check. gtest's
// ASSERT macros don't compile in a function that returns a value, so a failed open is recorded by
// EXPECT_TRUE, with the reason from why.
std::unique_ptr<BoardSource> open_kind(const char* kind, const std::string& dir) {
  std::string why;
  auto source = board_kind_named(kind)->open(dir, why);
  EXPECT_TRUE(source) << why;
  return source;
}

// Looks for a part of the wording in each warning, so a test depends only on the words it names
// and not on the whole message or its place in the list.
bool warned(const BoardLook& look, std::string_view text) {
  for (const std::string& w : look.warnings)
    if (w.find(text) != std::string::npos) return true;
  return false;
}

void expect_node(const BoardNode& node, NodeState state, std::string_view word,
                 const std::optional<BoardCaller>& caller) {
  EXPECT_EQ(node.state, state);
  EXPECT_EQ(node.word, word);
  EXPECT_EQ(node.caller, caller);
}

// Every one of Synchronet's eleven statuses, and one it never writes, for a
// node whose useron names user 2.
TEST(SynchronetBoard, EveryStatusMapsToAStateAndTheBoardsWord) {
  struct Case {
    int status;
    NodeState state;
    const char* word;
    bool caller;
  };
  // Each row gives user 2 as the node's user, but only in use, quiet and logout may show a caller;
  // logon and new user are in use with none. The number past the known ones reads as off-hook,
  // with the number itself in the word.
  const Case cases[] = {
      {0, NodeState::ready, "waiting for call", false},
      {1, NodeState::in_use, "logon", false},
      {2, NodeState::in_use, "new user", false},
      {3, NodeState::in_use, "in use", true},
      {4, NodeState::in_use, "quiet", true},
      {5, NodeState::off_hook, "offline", false},
      {6, NodeState::off_hook, "networking", false},
      {7, NodeState::off_hook, "event waiting", false},
      {8, NodeState::off_hook, "event running", false},
      {9, NodeState::off_hook, "event limbo", false},
      {10, NodeState::in_use, "logout", true},
      {11, NodeState::off_hook, "status 11", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("status " + std::to_string(c.status));
    TempDir dir;
    dir.mkdir("ctrl");
    dir.mkdir("data");
    dir.mkdir("data/user");
    dir.write("ctrl/node.dab", synchronet_node(0, 0) + synchronet_node(c.status, 2));
    // A CP437 name is kept in the PC's character set.
    dir.write("data/user/name.dat", synchronet_name("SYSOP") + synchronet_name("JOS\x90"));
    // Records lie in user number order, here and in name.dat, so user 2 is the second.
    dir.write("data/user/user.tab", synchronet_user(1, "SYSOP", "Here", "90") +
                                        synchronet_user(2, "JOS\x90", "Lima, Peru", "50"));
    auto source = open_kind("synchronet", dir.path());
    EXPECT_EQ(source->board_nodes(), 2);
    const BoardLook look = source->look(2);
    ASSERT_EQ(look.nodes.size(), 2u);
    expect_node(look.nodes[0], NodeState::ready, "waiting for call", std::nullopt);
    expect_node(look.nodes[1], c.state, c.word,
                c.caller ? named("JOS\x90", "Lima, Peru", 50) : std::nullopt);
    // Compares two truths: status 11 must be warned about, and the known ones must not be.
    EXPECT_EQ(warned(look, "status 11"), c.status == 11);
  }
}

// What a node shows when the files are short, torn or missing, and the
// warning --check gives for it.
TEST(SynchronetBoard, ShortFilesGiveNoCallerAndAWarning) {
  struct Case {
    const char* name;
    std::string node_dab;
    int nodes;  // the count the board's files give
    bool user_tab;
    BoardNode second;
    const char* warning;  // nullptr for none
  };
  const std::string in_use = synchronet_node(3, 2);
  // name.dat holds three names, so user 7 is past its end and user 3 has an empty one; both keep
  // the node in use and lose only the caller. User 0 does the same with no warning, as it stands
  // for nobody. Nine bytes of the second record aren't a whole one, so the count falls to 1 and
  // node 2 gets the default BoardNode. Without user.tab the name still comes from name.dat.
  const Case cases[] = {
      {"whole", synchronet_node(0, 0) + in_use, 2, true,
       BoardNode{NodeState::in_use, "in use", named("ANN", "Oslo", 20)}, nullptr},
      {"node 2's record cut short", synchronet_node(0, 0) + in_use.substr(0, 9), 1, true,
       BoardNode{}, "has no whole record"},
      {"user past the end of the names", synchronet_node(0, 0) + synchronet_node(3, 7), 2, true,
       BoardNode{NodeState::in_use, "in use", std::nullopt}, "user 7 is past the end"},
      {"user 0: nobody", synchronet_node(0, 0) + synchronet_node(3, 0), 2, true,
       BoardNode{NodeState::in_use, "in use", std::nullopt}, nullptr},
      {"a deleted user's empty name", synchronet_node(0, 0) + synchronet_node(4, 3), 2, true,
       BoardNode{NodeState::in_use, "quiet", std::nullopt}, "user 3 has no name"},
      {"no user.tab (before 3.20)", synchronet_node(0, 0) + in_use, 2, false,
       BoardNode{NodeState::in_use, "in use", named("ANN")}, "location and level unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.mkdir("ctrl");
    dir.mkdir("data");
    dir.mkdir("data/user");
    dir.write("ctrl/node.dab", c.node_dab);
    dir.write("data/user/name.dat",
              synchronet_name("SYSOP") + synchronet_name("ANN") + synchronet_name(""));
    if (c.user_tab)
      dir.write("data/user/user.tab", synchronet_user(1, "SYSOP", "", "90") +
                                          synchronet_user(2, "ANN", "Oslo", "20") +
                                          synchronet_user(3, "", "", "0"));
    auto source = open_kind("synchronet", dir.path());
    EXPECT_EQ(source->board_nodes(), c.nodes);
    const BoardLook look = source->look(2);
    ASSERT_EQ(look.nodes.size(), 2u);
    EXPECT_EQ(look.nodes[1], c.second);
    // gtest evaluates what is streamed after a check only when the check fails, so warnings[0] is
    // not read from an empty list.
    if (c.warning)
      EXPECT_TRUE(warned(look, c.warning)) << (look.warnings.empty() ? "" : look.warnings[0]);
    else
      EXPECT_TRUE(look.warnings.empty()) << look.warnings[0];
  }
}

// A copy of the WWIV board's tree with instance.dat and user.lst as they
// were at one step of the call.
void copy_wwiv_step(const TempDir& dir, const std::string& step) {
  namespace fs = std::filesystem;
  const fs::path from(wwiv_fixtures);
  // copy_file throws when the source is missing or the target exists, so the directory has to be a
  // new one for each step.
  fs::copy_file(from / "config.dat", dir / "config.dat");
  fs::copy_file(from / "config.json", dir / "config.json");
  dir.mkdir("data");
  fs::copy_file(from / "states" / ("instance." + step + ".dat"), dir / "data/instance.dat");
  // A step may have no user.lst of its own; it then gets the tree's data/user.lst.
  const fs::path users = from / "states" / ("user.lst." + step);
  fs::copy_file(fs::exists(users) ? users : from / "data/user.lst", dir / "data/user.lst");
}

// The real board's files at each step of a call on node 2: the user number
// is never cleared, so after the logoff it names nobody.
TEST(WwivBoard, ReadsTheBoardsOwnFilesAtEachStepOfACall) {
  struct Case {
    const char* step;
    BoardNode first;
    BoardNode second;
  };
  // Node 1 before it was first started: a record of zeros, which reads as down.
  const BoardNode never_run{NodeState::off_hook, "down", std::nullopt};
  const BoardNode waiting{NodeState::ready, "waiting for call", std::nullopt};
  const BoardNode down{NodeState::off_hook, "down", std::nullopt};
  const auto sysop = [](std::string location) { return named("SYSOP ONE", location, 255); };
  // Node 2's caller stays the same through the call while the word follows where they are. The
  // location is known but empty up to the logoff prompt, and New York, NY there.
  const Case cases[] = {
      {"node2-logon-amsg", never_run, {NodeState::in_use, "logon", sysop("")}},
      {"node2-on-mainmenu", never_run, {NodeState::in_use, "main menu", sysop("")}},
      {"node1-wfc-node2-on", waiting, {NodeState::in_use, "main menu", sysop("")}},
      // No user.lst was taken at this step: the one before it is read.
      {"node2-in-door", waiting, {NodeState::in_use, "door", sysop("")}},
      {"node2-logoff-prompt", waiting, {NodeState::in_use, "main menu", sysop("New York, NY")}},
      {"node2-after-logoff", waiting, down},
      {"all-down", down, down},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    TempDir dir;
    copy_wwiv_step(dir, c.step);
    std::string why;
    ASSERT_TRUE(recognise_wwiv(dir.path(), why));
    auto source = open_kind("wwiv", dir.path());
    // config.json's eight instances, though only two have run.
    EXPECT_EQ(source->board_nodes(), 8);
    const BoardLook look = source->look(3);
    ASSERT_EQ(look.nodes.size(), 3u);
    EXPECT_EQ(look.nodes[0], c.first);
    EXPECT_EQ(look.nodes[1], c.second);
    EXPECT_EQ(look.nodes[2], BoardNode{}) << "node 3 has never run: no record, no word";
    EXPECT_TRUE(look.warnings.empty()) << look.warnings[0];
  }
}

TEST(WwivBoard, LocationsFlagsAndUsersFromTheLayout) {
  struct Case {
    const char* name;
    std::string instance;  // node 1's record
    std::string tail;      // bytes after it
    BoardNode node;
    const char* warning;
  };
  // wwiv_instance takes the node, the user number, the online flag and the location code. The
  // first two rows differ only in the flag: with 0 the node is still at the main menu, but user 2
  // is a leftover number and gives no caller. An unknown code keeps the caller and falls back to
  // the word "in use". The 40 bytes in the last row are less than a record, and must cost a
  // warning but not node 1.
  const Case cases[] = {
      {"online at the main menu",
       wwiv_instance(1, 2, 1, 3),
       "",
       {NodeState::in_use, "main menu", named("ZO\x8A", "Paris", 30)},
       nullptr},
      {"a stale user, not online",
       wwiv_instance(1, 2, 0, 3),
       "",
       {NodeState::in_use, "main menu", std::nullopt},
       nullptr},
      {"getting the user id",
       wwiv_instance(1, 0, 0, 48),
       "",
       {NodeState::in_use, "logon", std::nullopt},
       nullptr},
      {"an event",
       wwiv_instance(1, 0, 0, 9),
       "",
       {NodeState::off_hook, "event", std::nullopt},
       nullptr},
      {"an unknown location",
       wwiv_instance(1, 2, 1, 4711),
       "",
       {NodeState::in_use, "in use", named("ZO\x8A", "Paris", 30)},
       nullptr},
      {"a user past the end",
       wwiv_instance(1, 9, 1, 3),
       "",
       {NodeState::in_use, "main menu", std::nullopt},
       "user 9 is past the end"},
      {"a deleted user",
       wwiv_instance(1, 3, 1, 3),
       "",
       {NodeState::in_use, "main menu", std::nullopt},
       "user 3 is deleted"},
      {"a torn record after it",
       wwiv_instance(1, 2, 1, 3),
       std::string(40, '\0'),
       {NodeState::in_use, "main menu", named("ZO\x8A", "Paris", 30)},
       "partway"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The directory is bbsdata and not data, so the reader has to take its name from config.dat.
    dir.write("config.dat", wwiv_config("bbsdata"));
    dir.mkdir("bbsdata");
    // Record 0 belongs to no node, so node 1's record is the second. The count of 1 below leaves
    // out both record 0 and a torn tail.
    dir.write("bbsdata/instance.dat", wwiv_instance(0, 0, 0, 0) + c.instance + c.tail);
    // Here too record 0 is a blank: SYSOP is user 1, the one from Paris user 2 and GONE user 3,
    // marked deleted by the last argument, so user 9 is past the end.
    dir.write("bbsdata/user.lst", wwiv_user("", "", "", 0) + wwiv_user("SYSOP", "", "", 255) +
                                      wwiv_user("ZO\x8A", "Paris", "", 30) +
                                      wwiv_user("GONE", "", "", 10, true));
    auto source = open_kind("wwiv", dir.path());
    EXPECT_EQ(source->board_nodes(), 1);
    const BoardLook look = source->look(1);
    ASSERT_EQ(look.nodes.size(), 1u);
    EXPECT_EQ(look.nodes[0], c.node);
    if (c.warning)
      EXPECT_TRUE(warned(look, c.warning));
    else
      EXPECT_TRUE(look.warnings.empty()) << look.warnings[0];
  }
}

TEST(MagickaBoard, NodeFilesGiveTheState) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nodeinuse.1, or none
    BoardNode node;
  };
  // std::nullopt writes no file and "" writes an empty one, and they differ: no file means the
  // node is free, an empty one that someone is logging on. The line end after a name must not
  // become part of it.
  const Case cases[] = {
      {"no file: free", std::nullopt, {NodeState::ready, "waiting for call", std::nullopt}},
      {"UNKNOWN before the login", "UNKNOWN", {NodeState::in_use, "logon", std::nullopt}},
      {"empty: being written", "", {NodeState::in_use, "logon", std::nullopt}},
      {"a login name", "ANN", {NodeState::in_use, "in use", named("ANN")}},
      {"a CP437 name", "JOS\x90\n", {NodeState::in_use, "in use", named("JOS\x90")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.mkdir("config");
    // Two sections have a Nodes key, with different values, so a reader that ignored the sections
    // could take 9 for the count.
    dir.write("config/bbs.ini", "[main]\nBBS Name = Test\nNodes = 3\n[paths]\nNodes = 9\n");
    if (c.file) dir.write("nodeinuse.1", *c.file);
    auto source = open_kind("magicka", dir.path());
    EXPECT_EQ(source->board_nodes(), 3) << "the [main] section's Nodes";
    const BoardLook look = source->look(2);
    ASSERT_EQ(look.nodes.size(), 2u);
    EXPECT_EQ(look.nodes[0], c.node);
    EXPECT_EQ(look.nodes[1].state, NodeState::ready);
  }
}

// The nodeinuse files are in the BBS Path of [paths] when it names a
// directory; a path that names none (relative, or gone) leaves them in the
// board's own directory.
TEST(MagickaBoard, NodeFilesInItsBbsPath) {
  TempDir dir;
  dir.mkdir("config");
  dir.mkdir("run");
  // Each directory holds a different node's file, so the caller shown tells which one was read:
  // ANN on node 1 for run, BOB on node 2 for the board's own.
  dir.write("run/nodeinuse.1", "ANN");
  dir.write("nodeinuse.2", "BOB");
  // The last row names a directory that does exist below the board's, but as a relative path, so
  // it must not be followed.
  const struct {
    std::string bbs_path;
    bool elsewhere;
  } cases[] = {{dir / "run/", true}, {dir / "gone", false}, {"run", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bbs_path);
    dir.write("config/bbs.ini", "[main]\nNodes = 2\n[Paths]\nbbs path = " + c.bbs_path + "\n");
    auto source = open_kind("magicka", dir.path());
    const BoardLook look = source->look(2);
    ASSERT_EQ(look.nodes.size(), 2u);
    EXPECT_EQ(look.nodes[0].caller, c.elsewhere ? named("ANN") : std::nullopt);
    EXPECT_EQ(look.nodes[1].caller, c.elsewhere ? std::nullopt : named("BOB"));
    EXPECT_EQ(source->directories(),
              std::vector<std::string>{c.elsewhere ? dir / "run" : dir.path()});
  }
}

TEST(GameSrvBoard, TheWhoIsOnlineFileReadWholeOrNotAtAll) {
  const std::string whole = gamesrv_header() + gamesrv_line(1, "", "", "Waiting for caller") +
                            gamesrv_line(2, "10.0.0.2", "", "Entering Alias") +
                            gamesrv_line(3, "10.0.0.3", "JOS\xC3\x89", "Running LORD");
  struct Case {
    const char* name;
    std::string rewrite;  // what the file holds at the second look
    bool kept;            // the first look's nodes shown again, with a warning
  };
  // The first row writes the same bytes again, so in all four cases the second look must give the
  // first one's nodes. What differs is the warning, due when the file was cut or empty and the old
  // nodes were shown again.
  const Case cases[] = {
      {"rewritten whole", whole, false},
      {"cut in the last line", whole.substr(0, whole.size() - 4), true},
      {"only the header so far", gamesrv_header().substr(0, 10), true},
      {"emptied", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("whoisonline.txt", whole);
    std::string why;
    ASSERT_TRUE(recognise_gamesrv(dir.path(), why));
    // Both looks go through one source, because the nodes of the last whole file are remembered
    // there; a newly opened one would have nothing to fall back on.
    auto source = open_kind("gamesrv", dir.path());
    EXPECT_EQ(source->board_nodes(), 3);
    const BoardLook first = source->look(4);
    ASSERT_EQ(first.nodes.size(), 4u);
    expect_node(first.nodes[0], NodeState::ready, "Waiting for caller", std::nullopt);
    expect_node(first.nodes[1], NodeState::in_use, "Entering Alias", std::nullopt);
    // UTF-8, as .NET writes it, in the PC's character set.
    expect_node(first.nodes[2], NodeState::in_use, "Running LORD", named("JOS\x90"));
    expect_node(first.nodes[3], NodeState::off_hook, "", std::nullopt);
    dir.write("whoisonline.txt", c.rewrite);
    const BoardLook second = source->look(4);
    EXPECT_EQ(second.nodes, first.nodes);
    EXPECT_EQ(!second.warnings.empty(), c.kept);
  }
}

TEST(MysticBoard, ChatRecordsGiveTheCaller) {
  struct Case {
    const char* name;
    std::optional<std::string> chat1;
    BoardNode node;
    const char* warning;
  };
  // mystic_chat's first argument decides between a caller and a logon, and the record's action
  // text becomes the node's word. Cut to 60 bytes, the file still shows that the node is busy, but
  // neither name nor action is taken from it, hence the empty word and no caller.
  const Case cases[] = {
      {"no file: free",
       std::nullopt,
       {NodeState::ready, "waiting for call", std::nullopt},
       nullptr},
      {"a user on",
       mystic_chat(true, "g00r00", "Reading messages", "Reno, NV"),
       {NodeState::in_use, "Reading messages", named("g00r00", "Reno, NV")},
       nullptr},
      {"not yet logged in",
       mystic_chat(false, "", "", ""),
       {NodeState::in_use, "logon", std::nullopt},
       nullptr},
      {"cut short",
       mystic_chat(true, "g00r00", "Reading", "Reno").substr(0, 60),
       {NodeState::in_use, "", std::nullopt},
       "shorter than a whole record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.mkdir("data");
    dir.write("mystic.dat", mystic_config(dir / "data/"));
    if (c.chat1) dir.write("data/chat1.dat", *c.chat1);
    auto source = open_kind("mystic", dir.path());
    const BoardLook look = source->look(1);
    ASSERT_EQ(look.nodes.size(), 1u);
    EXPECT_EQ(look.nodes[0], c.node);
    if (c.warning) {
      EXPECT_TRUE(warned(look, c.warning));
    }
  }
}

// The telnet nodes of a mystic.dat of 1.10's size are the node count; a
// mystic.dat of another size is of a version whose layout is not known.
TEST(MysticBoard, TheNodeCountFromAMysticDatOf110sSize) {
  // The last argument of mystic_config, where given, is the file's size. Both odd sizes are
  // written with the same 7 nodes as the first row, so a reader that skipped the size check could
  // give 7; the answer for a count that isn't known is 0.
  const struct {
    const char* name;
    std::string config;
    int nodes;
  } cases[] = {
      {"1.10's RecConfig", mystic_config("/x/", 7), 7},
      {"no telnet nodes", mystic_config("/x/", 0), 0},
      {"a later version's size", mystic_config("/x/", 7, 6000), 0},
      {"cut short", mystic_config("/x/", 7, 4096), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("mystic.dat", c.config);
    EXPECT_EQ(open_kind("mystic", dir.path())->board_nodes(), c.nodes);
  }
}

TEST(BoardKinds, ADirectoryIsRecognisedByWhatItHolds) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* kind;  // nullptr: none
  };
  // An empty ctrl/node.dab is enough for Synchronet and wins over a sysop.cfg beside it, while a
  // config.dat counts as WWIV's only if its contents fit. A directory with none of the known files
  // gives no kind.
  const Case cases[] = {
      {"semaphores", {{"sysop.cfg", "/sem\n"}}, "semaphores"},
      {"synchronet", {{"ctrl/node.dab", synchronet_node(0, 0)}}, "synchronet"},
      {"synchronet with a sysop.cfg beside it",
       {{"ctrl/node.dab", ""}, {"sysop.cfg", "/sem\n"}},
       "synchronet"},
      {"wwiv", {{"config.dat", wwiv_config("data")}}, "wwiv"},
      {"a config.dat that is not WWIV's", {{"config.dat", "NOTWWIV"}}, nullptr},
      {"magicka", {{"config/bbs.ini", "[main]\n"}}, "magicka"},
      {"gamesrv", {{"whoisonline.txt", gamesrv_header()}}, "gamesrv"},
      {"mystic", {{"mystic.dat", mystic_config("/x/")}}, "mystic"},
      {"nothing", {{"readme.txt", "hello"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, bytes] : c.files) {
      const std::size_t slash = name.find('/');
      if (slash != std::string::npos) dir.mkdir(name.substr(0, slash));
      dir.write(name, bytes);
    }
    const std::optional<RecognisedBoard> found = recognise_board(dir.path());
    if (!c.kind) {
      EXPECT_FALSE(found);
      // found is empty here, and the checks below read it.
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_STREQ(found->kind->name, c.kind);
    EXPECT_FALSE(found->why.empty());
  }
  // Adding, renaming or reordering a kind changes this text.
  EXPECT_EQ(board_kind_names(), "semaphores, synchronet, wwiv, magicka, gamesrv or mystic");
}

// end follows each line, the last included, so with the default CR LF, taking two bytes off the
// result removes the last line's end.
std::string lines_of(std::initializer_list<const char*> lines, const char* end = "\r\n") {
  std::string s;
  for (const char* l : lines) s += std::string(l) + end;
  return s;
}

std::string fixture(const std::string& name) {
  // Binary mode keeps the line ends as written. A file that can't be opened gives an empty string.
  std::ifstream in(wwiv_fixtures + "/door/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each door file as WWIV wrote it for a door, and cut short.
TEST(DoorFormats, EachFormatsCallerAndWholeFileRule) {
  struct Case {
    const char* name;
    DoorFormat format;
    std::string bytes;
    std::optional<BoardCaller> caller;
  };
  const std::string door_sys = fixture("door.sys");
  const std::string chain = fixture("chain.txt");
  // ENiGMA½'s DOOR32.SYS: a fixed 546 minutes, kept as written.
  const std::string enigma_door32 =
      lines_of({"2", "-1", "57600", "My Board", "1", "Ann Lee", "ann", "30", "546", "1", "1"});
  const Case cases[] = {
      {"DOOR.SYS", DoorFormat::door_sys, door_sys, named("Sam Sysop", "New York, NY", 255, 253)},
      {"DOOR.SYS to line 19", DoorFormat::door_sys, door_sys.substr(0, door_sys.find("GR")),
       named("Sam Sysop", "New York, NY", 255, 253)},
      {"DOOR.SYS cut in line 19", DoorFormat::door_sys, door_sys.substr(0, door_sys.find("GR") - 2),
       std::nullopt},
      // WWIV writes the seconds on line 9: kept as written.
      {"DOOR32.SYS (WWIV)", DoorFormat::door32_sys, fixture("door32.sys"),
       named("Sam Sysop", std::nullopt, 255, 15180)},
      {"DOOR32.SYS (ENiGMA)", DoorFormat::door32_sys, enigma_door32,
       named("Ann Lee", std::nullopt, 30, 546)},
      {"DOOR32.SYS without its last line feed", DoorFormat::door32_sys,
       enigma_door32.substr(0, enigma_door32.size() - 2), named("Ann Lee", std::nullopt, 30, 546)},
      {"DOOR32.SYS of eight lines", DoorFormat::door32_sys,
       lines_of({"2", "-1", "57600", "My Board", "1", "Ann Lee", "ann", "30"}), std::nullopt},
      {"CHAIN.TXT", DoorFormat::chain_txt, chain, named("Sam Sysop", std::nullopt, 255, 254)},
      {"CHAIN.TXT cut in the seconds", DoorFormat::chain_txt,
       chain.substr(0, chain.find("15289") + 3), std::nullopt},
      {"CALLINFO.BBS", DoorFormat::callinfo_bbs, fixture("callinfo.bbs"),
       named("Sam Sysop", "", 255, 253)},
      {"a level that is no number", DoorFormat::callinfo_bbs,
       lines_of({"Ann", "3", "Oslo", "SYSOP", "x"}), named("Ann", "Oslo")},
      {"empty", DoorFormat::callinfo_bbs, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole optional is compared, so an unfinished file must give no caller at all rather than
    // one with parts missing. A level or minutes that can't be read is different: the caller stays
    // and that value is unknown.
    EXPECT_EQ(caller_from_door_file(c.format, c.bytes, TextCharset::cp437).caller, c.caller);
  }
}

TEST(DoorFormats, TextInEitherCharacterSet) {
  struct Case {
    const char* name;
    std::string name_line;
    TextCharset charset;
    std::string shown;  // in the PC's character set
  };
  // É is 0x90 in CP437 and C3 89 in UTF-8. Automatic takes the text as UTF-8 when it is valid and
  // as CP437 otherwise; 0x90 alone can't be UTF-8, where it only continues a character. The euro
  // sign's three bytes become a single question mark. Its literal is in two pieces because \xAC5
  // would be read as one hex escape.
  const Case cases[] = {
      {"CP437 as CP437", "JOS\x90", TextCharset::cp437, "JOS\x90"},
      {"UTF-8 as UTF-8", "JOS\xC3\x89", TextCharset::utf8, "JOS\x90"},
      {"UTF-8 taken as CP437", "JOS\xC3\x89", TextCharset::cp437, "JOS\xC3\x89"},
      {"automatic: UTF-8", "JOS\xC3\x89", TextCharset::automatic, "JOS\x90"},
      {"automatic: CP437 that is no UTF-8", "JOS\x90", TextCharset::automatic, "JOS\x90"},
      {"automatic: plain ASCII", "JOSE", TextCharset::automatic, "JOSE"},
      {"UTF-8 the PC has no glyph for",
       "\xE2\x82\xAC"
       "5",
       TextCharset::utf8, "?5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = "2\n0\n0\nX\n1\n" + c.name_line + "\nalias\n10\n60\n1\n1\n";
    const auto read = caller_from_door_file(DoorFormat::door32_sys, file, c.charset);
    ASSERT_TRUE(read.caller);
    EXPECT_EQ(read.caller->first_name, c.shown);
  }
}

TEST(DoorFormats, NamesInAnyCase) {
  EXPECT_EQ(door_format_named("door.sys")->format, DoorFormat::door_sys);
  EXPECT_EQ(door_format_named("Door32.Sys")->format, DoorFormat::door32_sys);
  EXPECT_EQ(door_format_named("CHAIN.TXT")->format, DoorFormat::chain_txt);
  EXPECT_EQ(door_format_named("callinfo.bbs")->format, DoorFormat::callinfo_bbs);
  // A name that isn't one of the four gives nullptr and not a default format.
  EXPECT_EQ(door_format_named("dorinfo1.def"), nullptr);
}

}  // namespace
