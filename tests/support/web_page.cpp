/*
 * Runs Python's http.server and headless Chromium as child processes and takes apart what they
 * print. A child is started with its output on a pipe, read_until collects that output against a
 * deadline, and the child's whole process group is killed at the end. StaticServer needs just the
 * line that names its port, while render_page reads to the end of the DOM dump. The rest is string
 * work on that DOM: text_runs collects the coloured spans, and measured_rows parses the
 * tab-separated lines that the script in measuring_page wrote.
 */
#include "tests/support/web_page.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts argv[0] with standard output on a pipe (returned in out_fd) and
// standard input and error on /dev/null, in a process group of its own so
// that everything it starts can be ended with it.
pid_t start_child(const std::vector<std::string>& argv, int& out_fd) {
  int pipe_fds[2];
  // With O_CLOEXEC the child keeps just the copy that dup2 puts on standard output, since dup2
  // clears the flag there. Other programs started meanwhile do not inherit the write end, which
  // would hold off the end of file.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  // The argument array is built before the fork, so that the child makes nothing but system calls;
  // allocating there could deadlock if another thread held the heap's lock. The pointers in args
  // lead into copies, which must not change after this.
  std::vector<std::string> copies = argv;
  std::vector<char*> args;
  for (std::string& s : copies) args.push_back(s.data());
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  // The child leaves through _exit when execv fails, so it neither runs the parent's exit handlers
  // nor flushes its buffered output a second time.
  if (pid == 0) {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  if (pid < 0) {
    ::close(pipe_fds[0]);
    return -1;
  }
  // The caller owns this descriptor and closes it. As the parent's write end is closed by now,
  // reading meets the end of file once the last process holding the other end lets go.
  out_fd = pipe_fds[0];
  return pid;
}

void end_child(pid_t pid) {
  // A failed start leaves -1 here, and a pid of 0 would make the kill below hit the caller's own
  // process group. For a real child the negated pid signals its whole group, and waitpid then
  // reaps the child itself.
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Reads fd until end of file, or until `until` says the text so far is
// enough, or the deadline; false on the deadline.
template <typename Enough>
bool read_until(int fd, std::string& out, Clock::time_point deadline, Enough until) {
  char buf[65536];
  while (!until(out)) {
    // The time left is worked out anew on each turn, so the deadline bounds the whole read however
    // many small pieces arrive. Less than a millisecond rounds down to 0 and counts as over.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // End of file returns true like enough text does, and so does a read error; the caller judges
    // by what was collected.
    if (n <= 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and not "<". An ampersand that starts
// none of the known names is kept as it is, and the scan goes on with the character after it.
std::string decode_entities(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t end = s.find(';', i);
    const std::string_view name = end == std::string_view::npos ? "" : s.substr(i + 1, end - i - 1);
    if (name == "lt")
      out += '<';
    else if (name == "gt")
      out += '>';
    else if (name == "amp")
      out += '&';
    else if (name == "quot")
      out += '"';
    else if (name == "nbsp")
      out += "\xc2\xa0";
    else {
      out += '&';
      continue;
    }
    i = end;
  }
  return out;
}

// The value of attribute name in an opening tag's text, decoded.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
  // The leading space keeps a longer attribute name that ends in this one from matching. The value
  // ends at the next double quote, because a serialised DOM writes quotes inside a value as
  // &quot;.
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + key.size();
  const std::size_t end = tag.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return decode_entities(tag.substr(start, end - start));
}

// The value of property name in a style attribute ("color: rgb(…); …").
std::string style_property(const std::string& style, const std::string& name) {
  std::size_t at = 0;
  while (at < style.size()) {
    std::size_t end = style.find(';', at);
    if (end == std::string::npos) end = style.size();
    const std::string decl = style.substr(at, end - at);
    const std::size_t colon = decl.find(':');
    if (colon != std::string::npos) {
      std::string key = decl.substr(0, colon);
      key.erase(0, key.find_first_not_of(' '));
      // The whole key is compared, so asking for "color" does not return the value of
      // "background-color".
      if (key == name) {
        std::string value = decl.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        return value;
      }
    }
    at = end + 1;
  }
  return {};
}

}  // namespace

std::string web_page_unavailable() {
  if (::access(chromium_program, X_OK) != 0)
    return std::string(chromium_program) +
           " is not installed (scripts/ensure-deps test installs it where Debian has it)";
  if (::access(python_program, X_OK) != 0)
    return std::string(python_program) + " is not installed, and it serves the page";
  return {};
}

namespace {

// http.server's own handler, but with status.json taken from its numbered
// versions in turn.
constexpr const char* in_turn_server = R"(
import functools, http.server, os, sys
directory = sys.argv[1]
served = 0
class InTurn(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        global served
        if self.path.split("?")[0] == "/status.json":
            if os.path.exists(os.path.join(directory, "status.json.%d" % (served + 1))):
                served += 1
            self.path = "/status.json.%d" % served
        super().do_GET()
    def guess_type(self, path):
        return "application/json" if ".json" in path else super().guess_type(path)
    def log_message(self, *args):
        pass
handler = functools.partial(InTurn, directory=directory)
with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
    print("Serving HTTP on 127.0.0.1 port %d" % server.server_address[1], flush=True)
    server.serve_forever()
)";

}  // namespace

StaticServer::StaticServer(const std::string& dir, bool in_turn) {
  int out = -1;
  // Both servers print a line with "port N" once they listen, and -u sends it out at once instead
  // of leaving it in Python's buffer. The in-turn server steps forward before it answers: the
  // first request moves it from 0 to status.json.1, and when the next number has no file it
  // repeats the current one.
  if (in_turn)
    pid_ = start_child({python_program, "-u", "-c", in_turn_server, dir}, out);
  else
    pid_ = start_child(
        {python_program, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dir},
        out);
  if (pid_ < 0) {
    problem_ = "cannot start http.server";
    return;
  }
  // It says where it listens once it does: "Serving HTTP on 127.0.0.1 port N (…".
  std::string said;
  const std::regex serving(R"(port (\d+))");
  std::smatch m;
  // The result is not looked at, since the search below decides. A server that exits early or
  // stays silent for 30 seconds ends in problem_, with whatever it did say.
  read_until(out, said, Clock::now() + std::chrono::seconds(30),
             [&](const std::string& s) { return s.find('\n') != std::string::npos; });
  ::close(out);
  if (std::regex_search(said, m, serving))
    port_ = std::stoi(m[1]);
  else
    problem_ = "http.server did not say its port; it said: " + said;
}

StaticServer::~StaticServer() { end_child(pid_); }

std::string StaticServer::url(const std::string& file) const {
  // The port stays 0 until the server has named it, so 0 stands for a failed start.
  if (port_ == 0) return {};
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + file;
}

RenderedPage render_page(const std::string& url, int virtual_ms, std::chrono::seconds deadline) {
  // Declared first so that it is destroyed last: the browser's process group has been killed on
  // each path that started it before its profile directory is removed.
  const TempDir profile;
  std::vector<std::string> argv = {chromium_program,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile.path(),
                                   "--virtual-time-budget=" + std::to_string(virtual_ms),
                                   "--dump-dom",
                                   url};
  // Chromium's sandbox refuses to run as root; as anyone else it stays on.
  if (::geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
  int out = -1;
  const pid_t pid = start_child(argv, out);
  if (pid < 0) return {{}, "cannot start chromium"};
  RenderedPage page;
  // The condition is never met, so the read ends at end of file, when the browser's side has
  // closed the pipe, or at the deadline.
  const bool done =
      read_until(out, page.dom, Clock::now() + deadline, [](const std::string&) { return false; });
  ::close(out);
  int status = 0;
  // On a timeout dom may hold part of a document, so callers should look at problem before using
  // it.
  if (!done) {
    end_child(pid);
    page.problem = "chromium took longer than " + std::to_string(deadline.count()) + " s";
    return page;
  }
  // Its exit status, leaving it unreaped for now so that its process group
  // is still its own while whatever it left running is ended.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // The number shown is the raw wait status: a child whose execv failed exits with 127, which
  // reads as 127 * 256 = 32512.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    page.problem = "chromium failed (wait status " + std::to_string(status) + ")";
  else if (page.dom.find("<html") == std::string::npos)
    page.problem = "chromium printed no document";
  return page;
}

// Treats spans as flat: the text runs to the next closing tag and the search resumes there, so a
// span inside another gives no run of its own. Spans without a style are returned too, with empty
// colours.
std::vector<TextRun> text_runs(const std::string& dom) {
  std::vector<TextRun> runs;
  std::size_t at = 0;
  while ((at = dom.find("<span", at)) != std::string::npos) {
    const std::size_t tag_end = dom.find('>', at);
    if (tag_end == std::string::npos) break;
    const std::string_view tag(dom.data() + at, tag_end - at);
    const std::size_t close = dom.find("</span>", tag_end);
    if (close == std::string::npos) break;
    TextRun run;
    run.text = decode_entities(std::string_view(dom).substr(tag_end + 1, close - tag_end - 1));
    const std::string style = attribute(tag, "style").value_or("");
    run.color = style_property(style, "color");
    run.background = style_property(style, "background-color");
    // Padding the class list with spaces lets one search match whole names: "a blink" is found as
    // " a blink ", while "blinking" is not.
    const std::string classes = " " + attribute(tag, "class").value_or("") + " ";
    run.blink = classes.find(" blink ") != std::string::npos;
    runs.push_back(run);
    at = close;
  }
  return runs;
}

// The space after each comma matters, because results are meant to be compared as text with the
// colours in a TextRun.
std::string css_rgb(int r, int g, int b) {
  return "rgb(" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ")";
}

std::optional<TextRun> run_containing(const std::vector<TextRun>& runs, const std::string& text) {
  for (const TextRun& r : runs)
    if (r.text.find(text) != std::string::npos) return r;
  return std::nullopt;
}

// The script looks every 50 ms until #screen has a child, then measures the rows once. A cell is a
// row's width divided by 80, and a frame character's column is its distance from the row's left
// edge in cells, plus 1: in a row 800 pixels wide, one starting 790 pixels in gives 80.00. A range
// around the single character yields its own box. The row's text comes last on the line, so that a
// tab within it cannot shift the other fields.
std::string measuring_page(const std::string& page_file, int width, int height) {
  // Each row a line: top, bottom, overflow, the frames' columns, the text.
  // The frame's page is of the same origin, so its DOM can be read.
  return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body style="margin:0">
<iframe id="page" src=")" +
         page_file + R"(" style="border:0;width:)" + std::to_string(width) + R"(px;height:)" +
         std::to_string(height) + R"(px"></iframe>
<pre id="measured"></pre>
<script>
"use strict";
function measure() {
  const d = document.getElementById("page").contentDocument;
  const screen = d && d.getElementById("screen");
  if (!screen || !screen.firstElementChild) { setTimeout(measure, 50); return; }
  const lines = [...screen.children].map((row) => {
    const box = row.getBoundingClientRect();
    const cell = box.width / 80;
    const frames = [];
    const walk = d.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    for (let t; (t = walk.nextNode());) {
      for (let k = 0; k < t.data.length; ++k) {
        if (!"\u2551\u2554\u2557\u255a\u255d".includes(t.data[k])) continue;
        const r = d.createRange();
        r.setStart(t, k);
        r.setEnd(t, k + 1);
        frames.push(((r.getBoundingClientRect().left - box.left) / cell + 1).toFixed(2));
      }
    }
    return [box.top.toFixed(2), box.bottom.toFixed(2), row.scrollWidth - row.clientWidth,
            frames.join(","), row.textContent].join("\t");
  });
  document.getElementById("measured").textContent = lines.join("\n") + "\n";
}
setTimeout(measure, 50);
</script></body></html>
)";
}

std::vector<MeasuredRow> measured_rows(const std::string& dom) {
  std::vector<MeasuredRow> rows;
  const std::string open = "<pre id=\"measured\">";
  const std::size_t start = dom.find(open);
  if (start == std::string::npos) return rows;
  const std::size_t end = dom.find("</pre>", start);
  // The script sets textContent, so the browser escapes characters such as "<" when it serialises
  // the page, and they have to be turned back here.
  const std::string text =
      decode_entities(std::string_view(dom).substr(start + open.size(), end - start - open.size()));
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::vector<std::string> fields;
    std::size_t f = at;
    for (int i = 0; i < 4; ++i) {
      const std::size_t tab = text.find('\t', f);
      // A tab beyond the line feed belongs to a later row, so a line with fewer than four tabs is
      // dropped instead of borrowing fields from the next.
      if (tab == std::string::npos || tab > nl) break;
      fields.push_back(text.substr(f, tab - f));
      f = tab + 1;
    }
    if (fields.size() != 4) continue;
    MeasuredRow row;
    row.top = std::stod(fields[0]);
    row.bottom = std::stod(fields[1]);
    row.overflow = std::stod(fields[2]);
    // "1.00,80.00" gives 1 and then 80; a row without frame characters has an empty field and
    // skips the loop.
    for (std::size_t c = 0; c < fields[3].size();) {
      std::size_t comma = fields[3].find(',', c);
      if (comma == std::string::npos) comma = fields[3].size();
      row.frames.push_back(std::stod(fields[3].substr(c, comma - c)));
      c = comma + 1;
    }
    // After four fields f stands just past the fourth tab, so everything up to the line feed is
    // the row's text.
    row.text = text.substr(f, nl - f);
    rows.push_back(row);
  }
  return rows;
}
