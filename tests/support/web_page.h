#pragma once
// A web page loaded in a real browser: a directory served over HTTP on
// 127.0.0.1 by Python's http.server, the page loaded from it in Debian's
// headless Chromium, and the DOM Chromium rendered, taken apart into the runs
// of text the page drew with their colours.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Where Debian puts its browser and Python.
constexpr const char* chromium_program = "/usr/bin/chromium";
constexpr const char* python_program = "/usr/bin/python3";

// Why pages cannot be loaded on this machine, or empty when they can.
std::string web_page_unavailable();

// http.server serving one directory on a port the kernel chose, stopped at
// the end of its scope. With in_turn, the directory's status.json.1,
// status.json.2, … are served as status.json, one a request and then the
// last again, as a monitor that rewrites the file between the page's reads.
class StaticServer {
 public:
  explicit StaticServer(const std::string& dir, bool in_turn = false);
  ~StaticServer();
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  // Empty when the server did not start; problem() says why.
  std::string url(const std::string& file) const;
  const std::string& problem() const { return problem_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string problem_;
};

struct RenderedPage {
  std::string dom;      // the document as Chromium serialised it
  std::string problem;  // why there is none, or empty
};

// Loads url in a fresh headless Chromium, lets the page run for
// virtual_ms of its own time (fetches do not count against it), and returns
// the DOM.
RenderedPage render_page(const std::string& url, int virtual_ms = 2000,
                         std::chrono::seconds deadline = std::chrono::seconds(90));

// A run of text the page drew in one colour, as a span with an inline style.
struct TextRun {
  std::string text;        // decoded: &lt; is "<" again
  std::string color;       // "rgb(255, 255, 255)", as Chromium writes it
  std::string background;  // the same, of background-color
  bool blink = false;      // class "blink" among its classes
};

std::vector<TextRun> text_runs(const std::string& dom);

// "rgb(r, g, b)" as Chromium serialises a colour.
std::string css_rgb(int r, int g, int b);

// The first run whose text contains text, if any.
std::optional<TextRun> run_containing(const std::vector<TextRun>& runs, const std::string& text);

// Where the who's-online page put its rows, as Chromium laid them out: a
// page that holds it in a frame of width x height pixels and, once it has
// drawn, measures each row of its #screen and writes what it found into its
// own DOM for measured_rows to read back.
std::string measuring_page(const std::string& page_file, int width, int height);

struct MeasuredRow {
  double top = 0, bottom = 0;  // pixels from the top of the frame
  double overflow = 0;         // how much wider than its 80 columns it is drawn
  // The column (from 1, in cell widths from the row's left) of each
  // vertical frame line and corner (║ ╔ ╗ ╚ ╝) in the row, left to right.
  std::vector<double> frames;
  std::string text;  // the row's text
};

// The rows measuring_page found, in order; empty when it found none.
std::vector<MeasuredRow> measured_rows(const std::string& dom);
