// contrib/web/whosonline.html in a real browser: the page and a status file
// served from 127.0.0.1, loaded in Debian's headless Chromium, and the DOM it
// rendered read back as runs of coloured text. Skipped, saying why, only
// where Chromium is not installed.

#include "tests/support/web_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "console/vga_palette.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string page_file = std::string(SOURCE_DIR) + "/contrib/web/whosonline.html";

std::string vga(int colour) {
  const Rgb c = vga_palette[static_cast<std::size_t>(colour)];
  return css_rgb(c.r, c.g, c.b);
}
constexpr int blue = 1, red = 4, light_grey = 7, white = 15, black = 0;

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
       {"undefined", "NaN", "null", "stopped"},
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
      {"a monitor that stopped says so",
       status(board_nodes(), board_recent(), false),
       {{"The monitor is stopped", white, red}, {"Maximiliano Castellanos", white, blue}},
       {"updated"},
       {}},
      {"a monitor that has not written for ten minutes is taken as stopped",
       status(board_nodes(), board_recent(), true, 10),
       {{"The monitor is stopped: it last wrote 10 min ago", white, red}},
       {"updated"},
       {}},
      {"a monitor that wrote two minutes ago is running",
       status(board_nodes(), board_recent(), true, 2),
       {{"updated " + board_clock(2), light_grey, black}},
       {"stopped"},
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

}  // namespace
