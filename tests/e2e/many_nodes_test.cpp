// A board of more than four nodes: the count held against the nodes
// sysop.cfg names, and every output telling of node 12.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/board.h"
#include "tests/support/json_value.h"

namespace {

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = read_file(path);
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(text.substr(start, lf - start));
  return lines;
}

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
// file, --json and the names --check tries.
TEST(ManyNodes, EveryOutputTellsOfNodeTwelve) {
  E2eBoard b(12);
  for (int n = 1; n <= 12; ++n) b.set(n, 'r');
  b.door_file(12, door("ANN", "LEE", "PERTH, WA", "100", "45"), "DORINFOC.DEF");
  const std::string events = b.dir / "events.jsonl", log = b.dir / "callers.log",
                    status = b.dir / "status.json", hooked = b.dir / "hooked.txt";
  auto s = b.start({"--headless", "--events=" + events, "--log=" + log, "--status-file=" + status,
                    "--on-event=echo \"$NODEWATCH_EVENT $NODEWATCH_NODE\" >> " + hooked, "12"});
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

}  // namespace
