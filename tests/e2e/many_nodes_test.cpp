// A board of more than four nodes: the count held against the nodes
// sysop.cfg names, and every output telling of node 12.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/list_map.h"
#include "tests/e2e/board.h"
#include "tests/support/json_value.h"

namespace {

// Past four nodes the count is held against the nodes sysop.cfg names, with
// the message of old in the style of old; a sysop.cfg of five lines (every
// other test's board) keeps the message it always had.
TEST(ManyNodes, ACountPastTheNodesSysopCfgNamesIsRefused) {
  struct Case {
    const char* name;
    int named;  // nodes sysop.cfg names
    const char* count;
    const char* output;
  };
  const Case cases[] = {
      {"five lines, 5 nodes", 4, "5",
       "\r\nOnly 4 nodes (Max) are supported by this program!\r\nPress ANY key to exit!"},
      {"thirteen lines, 13 nodes", 12, "13",
       "\r\nOnly 12 nodes (Max) are named in sysop.cfg!\r\nPress ANY key to exit!"},
      {"thirteen lines, 65549 is 13 in 16 bits", 12, "65549",
       "\r\nOnly 12 nodes (Max) are named in sysop.cfg!\r\nPress ANY key to exit!"},
      {"300 lines, 251 nodes", 299, "251",
       "\r\nOnly 250 nodes (Max) are supported by this program!\r\nPress ANY key to exit!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.write_config(BoardFiles::config_lines_for(c.named));
    PtySession s(b.options({c.count}));
    ASSERT_TRUE(s.wait_until([&] { return s.output() == c.output; }, 5s)) << s.output();
    s.send("x");
    EXPECT_EQ(s.wait_exit(), 1) << b.diagnostics(s);
  }
  E2eBoard b(12);
  PtyOptions o = b.options({"--check", "13"});
  PtySession s(o);
  EXPECT_EQ(s.wait_exit(), 1);
  EXPECT_EQ(read_file(o.stderr_path), "nodewatch: --check takes 1 to 12 nodes, not '13'\n");
}

// Node 12 of a twelve-node board in every output: its events (file and
// hook), its session in the caller log and --last, its place in the status
// file (--public: without its caller's level and minutes), --json and the
// names --check tries.
TEST(ManyNodes, EveryOutputTellsOfNodeTwelve) {
  E2eBoard b(12);
  for (int n = 1; n <= 12; ++n) b.set(n, 'r');
  b.door_file(12, door("ANN", "LEE", "PERTH, WA", "100", "45"), "DORINFOC.DEF");
  const std::string events = b.dir / "events.jsonl", log = b.dir / "callers.log",
                    status = b.dir / "status.json", hooked = b.dir / "hooked.txt";
  auto s = b.start({"--headless", "--events=" + events, "--log=" + log, "--status-file=" + status,
                    "--public", "--on-event=echo \"$NODEWATCH_EVENT $NODEWATCH_NODE\" >> " + hooked,
                    "12"});
  ASSERT_TRUE(s->wait_until([&] { return lines_of(events).size() == 1; }, passes(1)))
      << b.diagnostics(*s);
  b.set(12, 'b');
  ASSERT_TRUE(s->wait_until([&] { return lines_of(events).size() == 3; }, passes(2)))
      << b.diagnostics(*s);
  // The status file is written once the pass is through.
  Json on;
  ASSERT_TRUE(s->wait_until(
      [&] {
        on = json_of(read_file(status));
        return on.is_object() && on.at("nodes").as_array().size() == 12u &&
               on.at("nodes").at(11).at("caller").is_object();
      },
      passes(1)))
      << read_file(status);
  EXPECT_EQ(on.at("nodes").at(11).at("node"), 12);
  EXPECT_EQ(text_of(on.at("nodes").at(11).at("caller").at("first_name")), "ANN");
  for (const char* kept_back : {"security_level", "minutes_left"})
    EXPECT_FALSE(on.at("nodes").at(11).at("caller").as_object().contains(kept_back)) << kept_back;

  const PtyOptions json = b.options({"--json", "12"});
  PtyOptions j = json;
  j.stdout_path = b.dir / "json.txt";
  write_file(j.stdout_path, "");
  {
    PtySession js(j);
    EXPECT_EQ(js.wait_exit(), 0);
  }
  const Json doc = json_of(read_file(j.stdout_path));
  ASSERT_EQ(doc.at("nodes").as_array().size(), 12u);
  EXPECT_EQ(text_of(doc.at("nodes").at(11).at("state")), "in use");
  EXPECT_EQ(text_of(doc.at("nodes").at(11).at("caller").at("last_name")), "LEE");

  b.set(12, 'r');
  ASSERT_TRUE(s->wait_until([&] { return lines_of(log).size() == 1; }, passes(2)))
      << b.diagnostics(*s);
  s->signal(SIGTERM);
  EXPECT_EQ(s->wait_exit(), 0) << b.diagnostics(*s);

  std::vector<std::string> told;
  for (const std::string& line : lines_of(events)) {
    const Json e = json_of(line);
    told.push_back(text_of(e.at("event")) + (e.as_object().contains("node")
                                                 ? " " + std::to_string(e.at("node").as_int64())
                                                 : ""));
  }
  EXPECT_EQ(told, (std::vector<std::string>{"start", "state 12", "logon 12", "logoff 12",
                                            "state 12", "stop"}));
  EXPECT_EQ(json_of(lines_of(events).at(0)).at("nodes"), 12);
  EXPECT_EQ(lines_of(hooked), (std::vector<std::string>{"start ", "state 12", "logon 12",
                                                        "logoff 12", "state 12", "stop "}));
  EXPECT_EQ(json_of(lines_of(log).at(0)).at("node"), 12);

  PtyOptions last = b.options({"--last", "--log=" + log});
  last.stdout_path = b.dir / "last.txt";
  write_file(last.stdout_path, "");
  {
    PtySession ls(last);
    EXPECT_EQ(ls.wait_exit(), 0);
  }
  const std::vector<std::string> shown = lines_of(last.stdout_path);
  ASSERT_EQ(shown.size(), 2u) << read_file(last.stdout_path);
  EXPECT_NE(shown[1].find("12"), std::string::npos) << shown[1];
  EXPECT_NE(shown[1].find("ANN LEE"), std::string::npos) << shown[1];

  PtyOptions check = b.options({"--check", "12"});
  check.stdout_path = b.dir / "check.txt";
  write_file(check.stdout_path, "");
  {
    PtySession cs(check);
    EXPECT_EQ(cs.wait_exit(), 0);
  }
  const std::string listed = read_file(check.stdout_path);
  const std::string n12 = b.dir / "n12/";
  for (const std::string& row :
       {"  line 13, node 12    " + n12 + "\n", "  door file  " + n12 + "dorinfo1.def  absent\n",
        "    or       " + n12 + "dorinfoc.def  found as DORINFOC.DEF\n",
        std::string(
            "  door files by node: hex (dorinfoa.def for node 10, dorinfob.def for node 11; "
            "--door-names)\n")})
    EXPECT_NE(listed.find(row), std::string::npos) << row << "\n" << listed;
}

// Each node past 9 has a door file by each scheme's name (node 9 one for
// both): --door-names picks whose callers show, the other board's files
// left alone, hex when not given.
TEST(ManyNodes, DoorNamesPickTheSchemesFilesAtNodesNineToSixteen) {
  E2eBoard b(16);
  struct Named {
    int node;
    const char* hex;
    const char* enigma;
  };
  const Named names[] = {{9, "DORINFO9.DEF", "DORINFO9.DEF"},
                         {10, "DORINFOA.DEF", "DORINFO0.DEF"},
                         {11, "DORINFOB.DEF", "DORINFOa.DEF"},
                         {16, "DORINFO10.DEF", "DORINFOf.DEF"}};
  for (const Named& n : names) {
    b.set(n.node, 'b');
    const std::string number = std::to_string(n.node);
    if (std::string_view(n.hex) == n.enigma) {
      b.door_file(n.node, door("BOTH", number, "HERE", "10", "20"), n.hex);
      continue;
    }
    b.door_file(n.node, door("HEX", number, "HERE", "10", "20"), n.hex);
    b.door_file(n.node, door("ENIGMA", number, "HERE", "10", "20"), n.enigma);
  }
  struct Case {
    const char* option;  // none: the default
    const char* first_name;
  };
  for (const Case& c :
       {Case{"", "HEX"}, Case{"--door-names=hex", "HEX"}, Case{"--door-names=enigma", "ENIGMA"}}) {
    SCOPED_TRACE(c.option);
    std::vector<std::string> args{"--json", "16"};
    if (*c.option) args.insert(args.begin(), c.option);
    PtyOptions o = b.options(args);
    o.stdout_path = b.dir / "json.txt";
    write_file(o.stdout_path, "");
    {
      PtySession js(o);
      EXPECT_EQ(js.wait_exit(), 0) << read_file(o.stderr_path);
    }
    const Json doc = json_of(read_file(o.stdout_path));
    for (const Named& n : names) {
      SCOPED_TRACE(n.node);
      const Json& caller = doc.at("nodes").at(n.node - 1).at("caller");
      ASSERT_TRUE(caller.is_object()) << read_file(o.stdout_path);
      EXPECT_EQ(text_of(caller.at("first_name")), n.node == 9 ? "BOTH" : c.first_name);
      EXPECT_EQ(text_of(caller.at("last_name")), std::to_string(n.node));
    }
  }
}

}  // namespace

namespace {

// The text of node rows of the list as a terminal shows them, from the
// first one down: each row's node number, or 0 for a row without one.
std::vector<int> node_numbers(const VtermScreen& s, int rows) {
  std::vector<int> numbers;
  for (int i = 0; i < rows; ++i) {
    const std::string text = s.text(list_columns[list_node].x, list_first_row + i, 4);
    numbers.push_back(std::atoi(text.c_str()));
  }
  return numbers;
}

std::vector<int> counting(int from, int to) {
  std::vector<int> numbers;
  for (int n = from; n <= to; ++n) numbers.push_back(n);
  return numbers;
}

// A board of twelve nodes on a terminal of 80x24: the list of every node,
// in the panels' label colours, callers' text safe, then only those in use;
// the last callers and the quit question from the list.
TEST(NodeList, ShowsEveryNodeAndThenOnlyThoseInUse) {
  E2eBoard b(12);
  for (int n = 1; n <= 12; ++n) b.set(n, 'r');
  b.set(10, '-');
  for (int n : {3, 7, 12}) b.set(n, 'b');
  b.door_file(3, door("ANN", "LEE", "PERTH, WA", "100", "32767"));
  b.door_file(7, door("A VERY LONG FIRST NAME", "AND LONGER LAST NAME", "SPRINGFIELD, ILLINOIS",
                      "1000000", "-20000"));
  b.door_file(12, door("J\x1b[2J\x07OE", "X", "HOME", "10", "20"));
  PtyOptions o = b.options({"12"});
  o.rows = 24;
  PtySession s(o);
  const int y12 = list_first_row + 11;
  ASSERT_TRUE(s.wait_until(
      [&] {
        return s.screen().row_text(y12).find("IN USE") != std::string::npos &&
               s.screen().row_text(24).find("'q' quit") == 1u;
      },
      passes(2)))
      << b.diagnostics(s);
  const VtermScreen& v = s.screen();
  EXPECT_EQ(node_numbers(v, 13), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}));
  EXPECT_EQ(v.text(list_columns[list_caller].x, y12, 10), "J\u2190[2J\u2022OE X");
  EXPECT_EQ(v.text(list_columns[list_level].x, y12, 5), "   10");
  EXPECT_EQ(v.text(list_columns[list_left].x, y12, 5), "   20");
  // The largest minutes a door file holds, whole; a number wider than its
  // column as the most that fits, never cut into another number.
  // (32766 once a minute has passed since the first look.)
  const std::string left3 = v.text(list_columns[list_left].x, list_first_row + 2, 5);
  EXPECT_TRUE(left3 == "32767" || left3 == "32766") << left3;
  // Fields are cut to their columns.
  const int y7 = list_first_row + 6;
  EXPECT_EQ(v.text(list_columns[list_caller].x, y7, 23), "A VERY LONG FIRST NAME ");
  EXPECT_EQ(v.text(list_columns[list_from].x, y7, 17), "SPRINGFIELD, ILL ");
  EXPECT_EQ(v.text(list_columns[list_level].x, y7, 11), "9999+ <-999");
  struct Label {
    int node;
    const StatusLabel& look;
  };
  for (const Label& l :
       {Label{1, ready_label}, Label{3, in_use_label}, Label{10, off_hook_label}}) {
    SCOPED_TRACE(l.node);
    const int y = list_first_row + l.node - 1;
    EXPECT_EQ(v.text(list_columns[list_status].x, y, label_width), l.look.text);
    for (int i = 0; i < label_width; ++i) {
      const SeenCell c = v.cell(list_columns[list_status].x + i, y);
      EXPECT_EQ(c.fg, l.look.colour & 15);
      EXPECT_EQ(c.bg, l.look.background & 7);
      EXPECT_EQ(c.blink, (l.look.colour & blinking) != 0);
    }
  }
  EXPECT_NE(v.row_text(list_card_top).find(" 3 of 12 in use "), std::string::npos);
  EXPECT_EQ(v.row_text(24).find("'q' quit"), 1u) << v.row_text(24);
  EXPECT_TRUE(
      s.wait_until([&] { return v.cell(clock_at.x + 2, clock_at.y).ch == U':'; }, passes(1)))
      << "the title bar keeps its clock";

  s.send("a");
  ASSERT_TRUE(s.wait_until(
      [&] {
        return node_numbers(s.screen(), 4) == std::vector<int>{3, 7, 12, 0};
      },
      1s))
      << b.diagnostics(s);
  EXPECT_NE(v.row_text(list_card_top).find(" Nodes in use "), std::string::npos);
  s.send("a");
  ASSERT_TRUE(s.wait_until(
      [&] {
        return node_numbers(s.screen(), 2) == std::vector<int>{1, 2};
      },
      1s))
      << b.diagnostics(s);

  s.send("l");
  ASSERT_TRUE(s.wait_until([&] { return s.screen().contains(" On now "); }, 1s))
      << b.diagnostics(s);
  EXPECT_TRUE(v.contains("ANN LEE"));
  s.send("x");
  ASSERT_TRUE(s.wait_until([&] { return s.screen().contains(" Nodes "); }, 1s)) << b.diagnostics(s);
  s.send("q");
  ASSERT_TRUE(s.wait_until([&] { return s.screen().contains(quit_question); }, 1s))
      << b.diagnostics(s);
  s.send("n");
  ASSERT_TRUE(s.wait_until([&] { return s.screen().row_text(24).find("'q' quit") == 1u; }, 1s))
      << b.diagnostics(s);
  s.send("q");
  ASSERT_TRUE(s.wait_until([&] { return s.screen().contains(quit_question); }, 1s));
  s.send("y");
  EXPECT_EQ(s.wait_exit(), 0);
}

// Every cell below the title bar, text and colours, as a terminal shows it.
std::string below_the_title(const VtermScreen& s) {
  std::string cells;
  for (int y = 2; y <= s.rows(); ++y)
    for (int x = 1; x <= s.columns(); ++x) {
      const SeenCell c = s.cell(x, y);
      cells += std::to_string(static_cast<std::uint32_t>(c.ch)) + "/" + std::to_string(c.fg) + "/" +
               std::to_string(c.bg) + (c.blink ? "b " : " ");
    }
  return cells;
}

// On four nodes, v shows the list and v again the panels, every cell as it
// was. A key typed on the heels of v is the list's, where on the panels a
// second key of a pass ends the program.
TEST(NodeList, KeyVTurnsThePanelsIntoTheListAndBack) {
  E2eBoard b;
  b.set(1, 'r');
  b.set(2, 'b');
  b.set(3, 'r');
  PtyOptions o = b.options();
  o.rows = 24;
  PtySession s(o);
  ASSERT_TRUE(wait_for_label(s, 4, "OFF-HOOK")) << b.diagnostics(s);
  const std::string panels = below_the_title(s.screen());

  s.send("va");
  ASSERT_TRUE(s.wait_until(
      [&] {
        return node_numbers(s.screen(), 2) == std::vector<int>{2, 0};
      },
      passes(1)))
      << b.diagnostics(s);
  EXPECT_NE(s.screen().row_text(24).find("'v' panels"), std::string::npos);
  s.pump(pass);
  EXPECT_TRUE(s.running()) << b.diagnostics(s);

  s.send("v");
  EXPECT_TRUE(s.wait_until([&] { return below_the_title(s.screen()) == panels; }, 1s))
      << s.screen().dump() << b.diagnostics(s);
  s.send("q");
  ASSERT_TRUE(s.wait_for_text(quit_question, passes(1)));
  s.send("y");
  EXPECT_EQ(s.wait_exit(), 0);
}

// Forty nodes scroll by the arrows, Page Down, End and Home on 80x24, and
// all show on a terminal tall enough, the hints on its last row.
TEST(NodeList, ScrollsAndUsesTheTerminalsHeight) {
  E2eBoard b(40);
  for (int n = 1; n <= 40; ++n) b.set(n, 'r');
  PtyOptions o = b.options({"40"});
  o.rows = 24;
  PtySession s(o);
  const int room = 24 - list_rows_not_nodes;
  const auto shows = [&](int from) {
    return s.wait_until(
        [&] { return node_numbers(s.screen(), room) == counting(from, from + room - 1); },
        passes(1));
  };
  ASSERT_TRUE(shows(1)) << b.diagnostics(s);
  struct Step {
    const char* key;
    int first;
  };
  const Step steps[] = {
      {"\x1b[B", 2}, {"\x1b[6~", 2 + room}, {"\x1b[6~", 41 - room},     {"\x1b[A", 40 - room},
      {"\x1b[H", 1}, {"\x1b[F", 41 - room}, {"\x1b[5~", 41 - 2 * room}, {"\x1bOH", 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.first);
    s.send(step.key);
    ASSERT_TRUE(shows(step.first)) << b.diagnostics(s);
  }
  EXPECT_NE(s.screen().row_text(list_first_row + room).find(" 1-17 of 40 "), std::string::npos)
      << s.screen().row_text(list_first_row + room);

  // The screen is drawn from the top down: wait for its last row too.
  s.resize(80, 50);
  std::vector<int> all = counting(1, 40);
  all.push_back(0);
  EXPECT_TRUE(s.wait_until(
      [&] {
        return node_numbers(s.screen(), 41) == all &&
               s.screen().row_text(50).find("'q' quit") == 1u;
      },
      passes(2)))
      << s.screen().dump() << b.diagnostics(s);
  s.send("q");
  ASSERT_TRUE(s.wait_until([&] { return s.screen().contains(quit_question); }, 1s));
  s.send("y");
  EXPECT_EQ(s.wait_exit(), 0);
}

}  // namespace
