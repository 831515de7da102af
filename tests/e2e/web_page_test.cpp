// contrib/web/whosonline.html in a real browser: the page and a status file
// served from 127.0.0.1, loaded in Debian's headless Chromium, and the DOM it
// rendered read back as runs of coloured text. Skipped, saying why, only
// where Chromium is not installed.

#include "tests/support/web_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "console/vga_palette.h"
#include "tests/e2e/board.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string page_file = std::string(SOURCE_DIR) + "/contrib/web/whosonline.html";

std::string vga(int colour) {
  const Rgb c = vga_palette[static_cast<std::size_t>(colour)];
  return css_rgb(c.r, c.g, c.b);
}
constexpr int blue = 1, cyan = 3, red = 4, light_grey = 7, dark_grey = 8, white = 15, black = 0;

// A time `minutes_ago` before now, as the monitor writes times: RFC 3339 in
// the board's local time with its offset, here one hour east of UTC.
// Every time in a case counts from one moment, so that the texts expected
// and the file agree even across a change of minute.
std::string board_time(int minutes_ago) {
  static const std::time_t now = std::time(nullptr);
  const std::time_t t = now - minutes_ago * 60 + 3600;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+01:00", &tm);
  return buf;
}
// Its wall-clock minute, "HH:MM".
std::string board_clock(int minutes_ago) { return board_time(minutes_ago).substr(11, 5); }

std::string caller(const std::string& first, const std::string& last, const std::string& location,
                   bool with_level = true) {
  std::string c = R"({"first_name":")" + first + R"(","last_name":")" + last + R"(","location":")" +
                  location + '"';
  if (with_level) c += R"(,"security_level":100,"minutes_left":45)";
  return c + "}";
}

std::string node(int n, const std::string& state, const std::string& who = "null",
                 int since_minutes_ago = 0) {
  std::string s =
      R"({"node":)" + std::to_string(n) + R"(,"state":")" + state + R"(","caller":)" + who;
  if (who != "null") s += R"(,"since":")" + board_time(since_minutes_ago) + '"';
  return s + "}";
}

std::string logoff(int n, const std::string& who, int until_minutes_ago, int seconds) {
  return R"({"time":")" + board_time(until_minutes_ago) + R"(","event":"logoff","node":)" +
         std::to_string(n) + R"(,"caller":)" + who + R"(,"since":")" +
         board_time(until_minutes_ago + seconds / 60) + R"(","until":")" +
         board_time(until_minutes_ago) + R"(","seconds":)" + std::to_string(seconds) +
         R"(,"seen_start":true,"reason":"ready"})";
}

std::string status(const std::vector<std::string>& nodes, const std::vector<std::string>& recent,
                   bool running = true, int generated_minutes_ago = 0) {
  auto join = [](const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
  };
  return R"({"generated":")" + board_time(generated_minutes_ago) + R"(","running":)" +
         (running ? "true" : "false") + R"(,"nodes":[)" + join(nodes) +
         R"(],"calls_today":3,"recent":[)" + join(recent) + "]}";
}

// A fleet's document, as nodewatch --remote writes it: its boards (name,
// online, since when), then each node with its board.
struct FleetBoard {
  std::string name;
  bool online;
  int since_minutes_ago;
  bool seen_start = true;
};
std::string on_board(const std::string& board, const std::string& item) {
  return R"({"board":")" + board + "\"," + item.substr(1);
}
std::string fleet_status(const std::vector<FleetBoard>& boards,
                         const std::vector<std::string>& nodes,
                         const std::vector<std::string>& recent, bool running = true) {
  std::string listed;
  for (const FleetBoard& b : boards)
    listed += (listed.empty() ? "" : ",") + std::string(R"({"board":")") + b.name +
              R"(","online":)" + (b.online ? "true" : "false") + R"(,"since":")" +
              board_time(b.since_minutes_ago) + R"(","seen_start":)" +
              (b.seen_start ? "true" : "false") + "}";
  const std::string single = status(nodes, recent, running);
  const std::size_t at = single.find(R"("nodes":)");
  return single.substr(0, at) + R"("boards":[)" + listed + "]," + single.substr(at);
}

// Text the page must show, in these colours.
struct Shown {
  std::string text;
  int fg;
  int bg;
  bool blink = false;
};

struct PageCase {
  const char* name;
  std::string status;  // what status.json holds; no file when empty
  std::vector<Shown> shown;
  std::vector<std::string> absent_text;    // text the page must not show
  std::vector<std::string> absent_markup;  // markup that must not be in the DOM
};

// The board the cases share: a caller on node 1 since 21 minutes ago, node
// 2 ready, node 3 in use by a caller whose name is markup, node 4 off-hook.
const std::string hostile_name = "<img src=x onerror=body.id=1>";
const std::string hostile_place = "<script>body.id=2</script>";
std::vector<std::string> board_nodes(bool with_level = true) {
  return {
      node(1, "in use", caller("Maximiliano", "Castellanos", "San Antonio, TX", with_level), 21),
      node(2, "ready"), node(3, "in use", caller(hostile_name, "", hostile_place, with_level), 2),
      node(4, "off-hook")};
}
std::vector<std::string> board_recent(bool with_level = true) {
  return {logoff(2, caller("Erin", "Walsh", "Boston, MA", with_level), 30, 1260),
          logoff(1, caller("Ann", "Lee", "<b>co</b> &amp;", with_level), 5, 125)};
}

// A board of twelve nodes: callers on 1, 5, 9 and 12, node 7 off-hook.
std::vector<std::string> twelve_nodes() {
  std::vector<std::string> nodes = board_nodes();
  nodes[2] = node(3, "ready");
  for (int n = 5; n <= 12; ++n) nodes.push_back(node(n, n == 7 ? "off-hook" : "ready"));
  nodes[4] = node(5, "in use", caller("Ruth", "Okafor", "Lagos"), 7);
  nodes[8] = node(9, "in use", caller("Pedro", "Alves", "Porto"), 12);
  nodes[11] = node(12, "in use", caller("Mei", "Lin", "Taipei"), 1);
  nodes[1] = node(2, "ready");
  nodes.push_back(nodes[1]);  // node 2 again: shown once
  return nodes;
}

std::vector<PageCase> page_cases() {
  return {
      {"callers, states and the last callers",
       status(board_nodes(), board_recent()),
       {{" IN USE ", black, light_grey},
        {" READY! ", black, light_grey},
        {"OFF-HOOK", black, light_grey, true},
        {" Node 1 ", white, blue},
        {"Maximiliano Castellanos", white, blue},
        {"San Antonio, TX", white, blue},
        {"100", white, blue},
        {" 45 ", white, blue},
        {"mins left", 8, light_grey},
        {board_clock(21) + " (21 min)", white, blue},
        {"Erin Walsh", white, blue},
        {"Boston, MA", white, blue},
        {"Ann Lee", white, blue},
        {board_time(5).substr(5, 2) + "-" + board_time(5).substr(8, 2) + " " + board_clock(5),
         black, light_grey},
        {" calls today 3 ", white, blue},
        {"updated " + board_clock(0), light_grey, black}},
       // A board's own file: no board headings, no list.
       {"undefined", "NaN", "null", "stopped", "online since", "OFFLINE", "offline", " Nodes "},
       {}},
      {"names that are markup show as text and run nothing",
       status(board_nodes(), board_recent()),
       {{hostile_name, white, blue},
        {hostile_place, white, blue},
        {"<b>co</b> &amp;", white, blue}},
       {},
       // Markup from the file would be an element; a handler that ran would
       // have set the body's id.
       {"<img", "<b>", "<body id"}},
      {"a page for the open web has no levels or minutes",
       status(board_nodes(false), board_recent(false)),
       {{"Maximiliano Castellanos", white, blue}, {"Erin Walsh", white, blue}},
       {"mins left", "level", "undefined", "NaN", "null"},
       {}},
      {"a monitor that stopped says so, and its nodes are greyed out",
       status(board_nodes(), board_recent(), false),
       {{"The monitor is stopped", white, red},
        {"as last seen: 2 of 4 nodes in use", cyan, black},
        {"Maximiliano Castellanos", dark_grey, black},
        {" IN USE ", dark_grey, black},
        {"OFF-HOOK", dark_grey, black},
        {"Erin Walsh", white, blue}},
       {"updated"},
       {}},
      {"a monitor that has not written for ten minutes is taken as stopped",
       status(board_nodes(), board_recent(), true, 10),
       {{"The monitor is stopped: it last wrote 10 min ago", white, red},
        {"Maximiliano Castellanos", dark_grey, black}},
       {"updated"},
       {}},
      {"twelve nodes on a list, with how many are in use",
       status(twelve_nodes(), board_recent()),
       {{"who's on the board: 4 of 12 nodes in use", cyan, black},
        {" Nodes ", white, blue},
        {"Maximiliano Castella", white, blue},  // cut to its column
        {"Ruth Okafor", white, blue},
        {"Lagos", white, blue},
        {"Pedro Alves", white, blue},
        {" IN USE ", black, light_grey},
        {"OFF-HOOK", black, light_grey, true},
        {"  12  IN USE ", black, light_grey},
        {board_clock(7) + " 7m", white, blue},
        {"Erin Walsh", white, blue}},
       {" Node 1 ", "undefined", "NaN", "null", "stopped"},
       {}},
      {"states named like an object's own properties are no states",
       status({node(1, "constructor"), node(2, "__proto__"), node(3, "toString"),
               node(4, "in use", caller("Ann", "Lee", "Perth, WA"), 3)},
              {}),
       {{"????????", black, light_grey},
        {"Ann Lee", white, blue},
        {"who's on the board: 1 of 4 nodes in use", cyan, black}},
       {"undefined", "cannot be shown", "function"},
       {}},
      {"a monitor that wrote two minutes ago is running",
       status(board_nodes(), board_recent(), true, 2),
       {{"updated " + board_clock(2), light_grey, black}},
       {"stopped"},
       {}},
      {"a fleet: each board's nodes under its heading, node 1 of each its own, an offline "
       "board's greyed and without its callers",
       fleet_status(
           {{"alpha", true, 90}, {"beta", false, 38}, {hostile_name, true, 60, false}},
           {on_board("alpha", node(1, "in use",
                                   caller("Maximiliano", "Castellanos", "San Antonio, TX"), 21)),
            on_board("alpha", node(2, "ready")),
            // What an offline board's node last said is not shown.
            on_board("beta", node(1, "in use", caller("Stale", "Caller", "Nowhere"), 50)),
            on_board("beta", node(2, "offline")),
            on_board(hostile_name, node(1, "in use", caller("Ruth", "Okafor", "Lagos"), 7))},
           {on_board("beta", logoff(2, caller("Erin", "Walsh", "Boston, MA"), 45, 600))}),
       {{"who's on 3 boards: 2 of 5 nodes in use", cyan, black},
        {" Nodes ", white, blue},
        {" alpha ", white, blue},
        {"online since " + board_clock(90), dark_grey, light_grey},
        {" beta ", white, blue},
        {"OFFLINE since " + board_clock(38), red, light_grey},
        {" offline", dark_grey, light_grey},
        {" " + hostile_name + " ", white, blue},
        {"online since \u2265" + board_clock(60), dark_grey, light_grey},
        {"Maximiliano Castella", white, blue},  // cut to its column
        {"Ruth Okafor", white, blue},
        {" IN USE ", black, light_grey},
        {" READY! ", black, light_grey},
        {"board        node", black, light_grey},
        {board_time(45).substr(5, 2) + "-" + board_time(45).substr(8, 2) + " " + board_clock(45) +
             " beta",
         black, light_grey},
        {"Erin Walsh", white, blue},
        {"updated " + board_clock(0), light_grey, black}},
       {"Stale Caller", "Nowhere", "????????", " Node 1 ", "undefined", "NaN", "null"},
       {"<img"}},
      {"a fleet's view that stopped greys every board",
       fleet_status({{"alpha", true, 90}, {"beta", false, 38}},
                    {on_board("alpha", node(1, "in use", caller("Ann", "Lee", "Perth, WA"), 3)),
                     on_board("beta", node(1, "offline"))},
                    {}, false),
       {{"The monitor is stopped", white, red},
        {"as last seen: 1 of 2 nodes in use", cyan, black},
        {"OFFLINE since " + board_clock(38), dark_grey, black},
        {"Ann Lee", dark_grey, black}},
       {"updated"},
       {}},
      {"no status file", "", {{"status.json: HTTP 404", 14, black}}, {"updated"}, {}},
  };
}

std::string without_scripts(std::string dom) {
  for (std::size_t at; (at = dom.find("<script")) != std::string::npos;) {
    const std::size_t end = dom.find("</script>", at);
    dom.erase(at, end == std::string::npos ? std::string::npos : end + 9 - at);
  }
  return dom;
}

TEST(WebPage, ShowsTheStatusFileInTheMonitorsColours) {
  if (const std::string why = web_page_unavailable(); !why.empty()) GTEST_SKIP() << why;
  for (const PageCase& c : page_cases()) {
    SCOPED_TRACE(c.name);
    TempDir site;
    site.write("whosonline.html", read_file(page_file));
    if (!c.status.empty()) site.write("status.json", c.status);
    const StaticServer server(site.path());
    ASSERT_EQ(server.problem(), "");
    const RenderedPage page = render_page(server.url("whosonline.html"));
    ASSERT_EQ(page.problem, "");
    const std::vector<TextRun> runs = text_runs(page.dom);
    ASSERT_FALSE(runs.empty()) << page.dom;

    for (const Shown& s : c.shown) {
      SCOPED_TRACE(s.text);
      const std::optional<TextRun> run = run_containing(runs, s.text);
      ASSERT_TRUE(run) << "not shown; the page:\n" << page.dom;
      EXPECT_EQ(run->color, vga(s.fg));
      EXPECT_EQ(run->background, vga(s.bg));
      EXPECT_EQ(run->blink, s.blink);
    }
    std::string shown_text;
    for (const TextRun& r : runs) shown_text += r.text;
    for (const std::string& a : c.absent_text)
      EXPECT_EQ(shown_text.find(a), std::string::npos) << "'" << a << "' shown in\n" << page.dom;
    // The page's own script holds the words it draws; markup is looked for
    // in the rest.
    const std::string markup = without_scripts(page.dom);
    for (const std::string& a : c.absent_markup)
      EXPECT_EQ(markup.find(a), std::string::npos) << "'" << a << "' in\n" << page.dom;

    // Every colour on the page is one of the VGA's sixteen.
    std::vector<std::string> palette;
    for (int i = 0; i < 16; ++i) palette.push_back(vga(i));
    for (const TextRun& r : runs) {
      EXPECT_NE(std::find(palette.begin(), palette.end(), r.color), palette.end()) << r.color;
      EXPECT_NE(std::find(palette.begin(), palette.end(), r.background), palette.end())
          << r.background;
    }
    // One script: the page's own.
    std::size_t scripts = 0;
    for (std::size_t at = 0; (at = page.dom.find("<script", at)) != std::string::npos; ++at)
      ++scripts;
    EXPECT_EQ(scripts, 1u);
  }
}

// The page reads the file again 5 s after each read: by the page's own clock,
// a caller who logged on after its first read is not shown at 4 s and is at
// 7 s.
TEST(WebPage, ReadsTheStatusFileAgainEveryFiveSeconds) {
  if (const std::string why = web_page_unavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir site;
  site.write("whosonline.html", read_file(page_file));
  site.write("status.json.1", status({node(1, "ready")}, {}));
  site.write("status.json.2",
             status({node(1, "in use", caller("Erin", "Walsh", "Boston, MA"), 0)}, {}));
  struct Case {
    const char* name;
    int virtual_ms;
    bool caller_shown;
  };
  for (const Case& c :
       {Case{"before the second read", 4000, false}, Case{"after the second read", 7000, true}}) {
    SCOPED_TRACE(c.name);
    const StaticServer server(site.path(), true);
    ASSERT_EQ(server.problem(), "");
    const RenderedPage page = render_page(server.url("whosonline.html"), c.virtual_ms);
    ASSERT_EQ(page.problem, "");
    const std::vector<TextRun> runs = text_runs(page.dom);
    EXPECT_EQ(run_containing(runs, "Erin Walsh").has_value(), c.caller_shown) << page.dom;
    EXPECT_EQ(run_containing(runs, " READY! ").has_value(), !c.caller_shown) << page.dom;
  }
}

// A document the page cannot make sense of, then a good one: the page says
// what it could, never stops reading, and shows the good one once it is read.
struct OddDocument {
  const char* name;
  std::string body;
};
E2E_PRINTS_NAME(OddDocument)

std::vector<OddDocument> odd_documents() {
  return {
      {"states named like an object's own properties",
       status({node(1, "constructor"), node(2, "__proto__"), node(3, "toString"),
               node(4, "hasOwnProperty")},
              {})},
      {"an own __proto__ key everywhere",
       R"({"__proto__":{"running":true},"generated":"x","running":true,"nodes":[)"
       R"({"__proto__":{"node":1},"node":1,"state":"in use","caller":{"__proto__":)"
       R"({"first_name":"X"},"first_name":{"toString":1}},"since":{}}],)"
       R"("recent":[{"__proto__":null,"caller":"x","until":7,"node":"1"}]})"},
      {"fields of the wrong types",
       R"({"generated":5,"running":"yes","nodes":{"length":3},"recent":"x","calls_today":"7"})"},
      {"nodes that are no nodes",
       status({"null", "5", "[]", R"({"node":"1","state":"in use"})", R"({"node":1.5})",
               R"({"node":0})", R"({"node":251})", R"({"node":1,"state":"in use","caller":"x"})",
               R"({"node":2,"state":"in use","caller":[1,2]})"},
              {"null", "[]", R"({"caller":{"first_name":[]},"seconds":"x","until":"y"})"})},
      {"a fleet of odd boards",
       R"({"generated":"x","running":true,"boards":[null,1,{"board":5},)"
       R"({"board":"__proto__","online":"yes","since":7,"seen_start":"no"},)"
       R"({"board":"constructor","online":false,"since":{}}],"nodes":[)"
       R"({"board":"__proto__","node":1,"state":"in use","caller":{"first_name":[]}},)"
       R"({"board":"toString","node":2,"state":"offline"},{"board":[],"node":1},)"
       R"({"board":"constructor","node":0}],"recent":[{"board":{},"node":1}]})"},
      {"an array", "[1,2,3]"},
      {"a proxy's error page", "<html><body>502 Bad Gateway</body></html>"},
      {"nothing at all", ""},
  };
}

class WebPageOdd : public ::testing::TestWithParam<OddDocument> {};

TEST_P(WebPageOdd, NeverStopsReading) {
  if (const std::string why = web_page_unavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir site;
  site.write("whosonline.html", read_file(page_file));
  site.write("status.json.1", GetParam().body);
  site.write("status.json.2",
             status({node(1, "in use", caller("Erin", "Walsh", "Boston, MA"), 0)}, {}));
  const StaticServer server(site.path(), true);
  ASSERT_EQ(server.problem(), "");
  for (const int virtual_ms : {2000, 7000}) {
    SCOPED_TRACE(virtual_ms);
    const RenderedPage page = render_page(server.url("whosonline.html"), virtual_ms);
    ASSERT_EQ(page.problem, "");
    const std::vector<TextRun> runs = text_runs(page.dom);
    // The odd one drawn, in whatever it holds that can be shown.
    ASSERT_FALSE(runs.empty()) << page.dom;
    EXPECT_TRUE(run_containing(runs, "nodewatch")) << page.dom;
    if (virtual_ms == 2000) continue;
    // And the good one after it.
    EXPECT_TRUE(run_containing(runs, "Erin Walsh")) << page.dom;
    EXPECT_TRUE(run_containing(runs, "updated")) << page.dom;
  }
}

INSTANTIATE_TEST_SUITE_P(WebPage, WebPageOdd, ::testing::ValuesIn(odd_documents()), E2E_CASE_NAMES);

// Text that would move the grid: bidi controls, East Asian wide characters
// (more than fit, so that one is cut), emoji, combining marks, right-to-left
// and Indic scripts, control characters and a lone surrogate.
const std::vector<std::string> unruly_names = {
    R"(\u202eevil\u202c\u2066x\u2069)",
    R"(\u738b\u5c0f\u660e\u6771\u4eac\u90fd\u6e0b\u8c37\u533a\u795e\u5357\u4e00\u4e01\u76ee\u4e8c\u756a\u4e09\u53f7\u6771\u4eac)",
    R"(\ud83c\udf89\ud83c\udf89 party \ud83c\udf89\ud83c\udf89\ud83c\udf89\ud83c\udf89\ud83c\udf89\ud83c\udf89\ud83c\udf89\ud83c\udf89\ud83c\udf89\ud83c\udf89\ud83c\udf89)",
    R"(Z\u0351\u0352\u0353\u0354a\u0301\u0302\u0303lgo\u0300 e\u0301)",
    R"(\u0645\u062d\u0645\u062f \u0639\u0644\u064a \u05e9\u05dc\u05d5\u05dd)",
    R"(\u0926\u0947\u0935\u0928\u093e\u0917\u0930\u0940 \u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35)",
    R"(ESC\u001b[2J\u0007 \u0085 \ud800 \u2028 end)",
};

std::vector<std::string> unruly_nodes(int count) {
  std::vector<std::string> nodes;
  for (int n = 1; n <= count; ++n) {
    const std::string& name = unruly_names[static_cast<std::size_t>(n - 1) % unruly_names.size()];
    const std::string& place = unruly_names[static_cast<std::size_t>(n) % unruly_names.size()];
    nodes.push_back(n == 4 ? node(n, "off-hook") : node(n, "in use", caller(name, name, place), n));
  }
  return nodes;
}

std::vector<std::string> unruly_recent() {
  std::vector<std::string> recent;
  for (std::size_t i = 0; i < unruly_names.size(); ++i)
    recent.push_back(
        logoff(static_cast<int>(i) + 1,
               caller(unruly_names[i], "", unruly_names[(i + 3) % unruly_names.size()]),
               static_cast<int>(i) * 10, 600));
  return recent;
}

struct LayoutCase {
  const char* name;
  std::string status;
  bool stopped;  // the notice must show in the first screenful
};
E2E_PRINTS_NAME(LayoutCase)

std::vector<LayoutCase> layout_cases() {
  return {
      {"four panels of unruly text", status(unruly_nodes(4), unruly_recent()), false},
      {"a list of twelve with unruly text", status(unruly_nodes(12), unruly_recent()), false},
      {"twelve nodes, the monitor stopped", status(unruly_nodes(12), unruly_recent(), false), true},
      {"a fleet with unruly board names",
       fleet_status(
           {{unruly_names[0], true, 5}, {unruly_names[1], false, 9}, {unruly_names[2], true, 3}},
           {on_board(unruly_names[0], unruly_nodes(2)[0]),
            on_board(unruly_names[1], node(1, "offline")),
            on_board(unruly_names[2], unruly_nodes(3)[2])},
           {on_board(unruly_names[1], unruly_recent()[0]),
            on_board(unruly_names[2], unruly_recent()[1])}),
       false},
      {"four nodes, the monitor silent for ten minutes",
       status(board_nodes(), board_recent(), true, 10), true},
  };
}

class WebPageLayout : public ::testing::TestWithParam<LayoutCase> {};

// In a window of 1000x700, every row of the page is 80 cells wide and as
// tall as the others, each frame line at the column of its box, and the
// notice that the monitor is stopped at the top, in sight.
TEST_P(WebPageLayout, KeepsTheGrid) {
  if (const std::string why = web_page_unavailable(); !why.empty()) GTEST_SKIP() << why;
  const LayoutCase& c = GetParam();
  constexpr int width = 1000, height = 700;
  TempDir site;
  site.write("whosonline.html", read_file(page_file));
  site.write("measure.html", measuring_page("whosonline.html", width, height));
  site.write("status.json", c.status);
  const StaticServer server(site.path());
  ASSERT_EQ(server.problem(), "");
  const RenderedPage page = render_page(server.url("measure.html"));
  ASSERT_EQ(page.problem, "");
  const std::vector<MeasuredRow> rows = measured_rows(page.dom);
  ASSERT_GT(rows.size(), 10u) << page.dom;

  // The boxes' sides: the panels, the list, the last callers.
  const std::vector<std::vector<double>> sides = {{13, 47, 49, 80}, {1, 80}, {13, 80}};
  const double row_height = rows[0].bottom - rows[0].top;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MeasuredRow& r = rows[i];
    SCOPED_TRACE("row " + std::to_string(i + 1) + ": " + r.text);
    EXPECT_LE(r.overflow, 0.5);
    EXPECT_NEAR(r.bottom - r.top, row_height, 0.5);
    if (r.frames.empty()) continue;
    std::vector<double> at;
    for (double f : r.frames) {
      EXPECT_NEAR(f, std::round(f), 0.1) << "a frame between cells";
      at.push_back(std::round(f));
    }
    EXPECT_NE(std::find(sides.begin(), sides.end(), at), sides.end())
        << "frames at " << ::testing::PrintToString(at);
  }
  // What would act on the text around it is shown, not obeyed.
  const std::string shown = without_scripts(page.dom);
  for (const char* control : {"\u202e", "\u202c", "\u2066", "\u2069", "\u2028", "\x1b", "\x07"})
    EXPECT_EQ(shown.find(control), std::string::npos) << ::testing::PrintToString(control);
  std::string all_text;
  for (const MeasuredRow& r : rows) all_text += r.text + "\n";
  if (c.status.find("ESC") != std::string::npos) {
    EXPECT_NE(all_text.find("ESC\u2190[2J\u2022"), std::string::npos) << all_text;
  }

  const auto notice = std::find_if(rows.begin(), rows.end(), [](const MeasuredRow& r) {
    return r.text.find("The monitor is stopped") != std::string::npos;
  });
  if (!c.stopped) {
    EXPECT_EQ(notice, rows.end());
    return;
  }
  ASSERT_NE(notice, rows.end()) << all_text;
  EXPECT_EQ(notice - rows.begin(), 1) << "right under the title";
  EXPECT_LE(notice->bottom, height);
}

INSTANTIATE_TEST_SUITE_P(WebPage, WebPageLayout, ::testing::ValuesIn(layout_cases()),
                         E2E_CASE_NAMES);

}  // namespace
