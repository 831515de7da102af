// Files that cannot be read whole, on the real binary: a disk that fails
// partway (a stand-in preloaded into the program that fails read() with EIO
// after a set number of bytes), and a door file caught half-written. Neither
// ever gives a caller made of two files, or one read in part.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/board.h"
#include "tests/support/json_value.h"

namespace {

// Options that run the program over the stand-in, whose rules ("BYTES
// PATH" lines) the test writes to rules_path.
PtyOptions over_failing_disk(PtyOptions o, const std::string& rules_path) {
  o.env.push_back(std::string("LD_PRELOAD=") + READ_ERROR_SHIM);
  o.env.push_back("NODEWATCH_READ_ERROR_RULES=" + rules_path);
  // The sanitizer build must accept a library loaded before its runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? asan + std::string(":") : "") +
                  "verify_asan_link_order=0");
  return o;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The first n lines of text.
std::string first_lines(const std::string& text, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = text.find('\n', at) + 1;
  return text.substr(0, at);
}

constexpr const char* no_config =
    "\nCan't locate the sysop.cfg file...\nPlease make sure it is in this directory!\n"
    "If you need more help, consult the docs.\nPress any key to exit....\n";

// --check and --json when a read fails partway or a door file is cut short.
// A failed read is an error (status 1) for both, and in sysop.cfg the same as
// a sysop.cfg that does not open; a door file cut short has no caller yet,
// which both report as a warning.
TEST(UnreadableFiles, ReportModesSaySo) {
  const std::string john = door("JOHN", "SMITH", "HOME", "100", "45");
  const std::string io_error =
      "node 1: door file BOARD/n1/dorinfo1.def could not be read: Input/output error";
  const std::string cut =
      "node 1: door file BOARD/n1/dorinfo1.def has 9 of its 12 lines (the minutes left are "
      "line 12): its caller is shown once it is whole";
  struct Case {
    const char* name;
    std::string rules;  // BOARD stands for the board's directory
    std::string door_file;
    const char* mode;
    int status;
    std::string out, err;  // out: for --json, its warnings, one a line
  };
  const Case cases[] = {
      {"--json, the door file failing after 60 bytes", "60 BOARD/n1/dorinfo1.def\n", john, "--json",
       1, "", "nodewatch: --json: " + io_error + "\n"},
      {"--json, the door file failing at once", "0 BOARD/n1/dorinfo1.def\n", john, "--json", 1, "",
       "nodewatch: --json: " + io_error + "\n"},
      {"--check, the door file failing after 60 bytes", "60 BOARD/n1/dorinfo1.def\n", john,
       "--check", 1, "warning: " + io_error + "\n", ""},
      {"--json, sysop.cfg failing after 5 bytes", "5 sysop.cfg\n", john, "--json", 1, "",
       no_config},
      {"--check, sysop.cfg failing after 5 bytes", "5 sysop.cfg\n", john, "--check", 1, no_config,
       ""},
      {"--json, the door file cut after line 9", "", first_lines(john, 9), "--json", 0, cut + "\n",
       ""},
      {"--check, the door file cut after line 9", "", first_lines(john, 9), "--check", 1,
       "warning: " + cut + "\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    b.set(1, 'b');
    b.door_file(1, c.door_file);
    const std::string rules = b.dir / "rules";
    write_file(rules, replaced(c.rules, "BOARD", b.path()));
    PtyOptions o = over_failing_disk(b.options({c.mode, "1"}), rules);
    o.stdout_path = b.dir / "stdout.txt";
    write_file(o.stdout_path, "");
    PtySession s(o);
    EXPECT_EQ(s.wait_exit(10s), c.status);
    const std::string out = replaced(read_file(o.stdout_path), b.path(), "BOARD");
    EXPECT_EQ(replaced(read_file(o.stderr_path), b.path(), "BOARD"), c.err);
    if (c.mode == std::string("--json") && c.status == 0) {
      const Json doc = json_of(out);
      EXPECT_TRUE(doc.at("nodes").at(0).at("caller").is_null())
          << "no caller from a file read in part";
      std::string warnings;
      for (const Json& w : doc.at("warnings").as_array()) warnings += text_of(w) + "\n";
      EXPECT_EQ(warnings, c.out);
    } else if (c.mode == std::string("--check") && c.out != no_config) {
      EXPECT_TRUE(out.ends_with("\n\n" + c.out)) << out;
      EXPECT_EQ(out.find("  caller  "), std::string::npos) << "no caller from a file read in part";
    } else {
      EXPECT_EQ(out, c.out);
    }
  }
}

// While a node's door file fails partway, its panel keeps the caller it
// showed; once the file reads whole again, the new caller shows.
TEST(UnreadableFiles, ThePanelKeepsWhatItShowed) {
  E2eBoard b;
  b.set(1, 'b');
  b.door_file(1, door("ALICE", "ADAMS", "AUSTIN", "90", "90"));
  const std::string rules = b.dir / "rules";
  write_file(rules, "");
  PtySession s(over_failing_disk(b.options({"1"}), rules));
  const ScreenPos names = field_at(1, first_name);
  ASSERT_TRUE(s.wait_for_text_at(names.x, names.y, "ALICE ADAMS", passes(2))) << s.screen().dump();

  write_file(rules, "70 " + (b.dir / "n1/dorinfo1.def") + "\n");  // into line 9
  b.door_file(1, door("BOB", "BROWN", "BOSTON", "20", "30"));
  s.pump(2 * pass);
  EXPECT_EQ(text_at(s.screen(), names, 11), "ALICE ADAMS") << s.screen().dump();
  EXPECT_EQ(text_at(s.screen(), field_at(1, security_level), 3), "90 ");
  EXPECT_TRUE(label_shows(s.screen(), 1, in_use_label.text));

  write_file(rules, "");
  EXPECT_TRUE(s.wait_until(
      [&] {
        return text_at(s.screen(), names, 11) == "BOB BROWN  " &&
               text_at(s.screen(), field_at(1, security_level), 3) == "20 " &&
               text_at(s.screen(), field_at(1, minutes_left), 4) == " 30 ";
      },
      passes(2)))
      << s.screen().dump();
}

}  // namespace
