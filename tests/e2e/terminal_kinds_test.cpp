// The real binary on the kinds of terminal a sysop uses: each character set
// and colour mode shows the same screen, each is chosen from the options,
// TERM, COLORTERM and the locale as it should be, a terminal's replies are no
// keystrokes, a terminal too small says so, a dumb one is refused, and the
// usage and version texts need no terminal at all.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/board.h"
#include "tests/support/sgr_forms.h"

namespace {

// A board with every kind of label and a caller, so that every colour of the
// monitor's own fields shows beside the background's.
struct Board {
  Board() {
    b.set(1, 'r');
    b.set(2, 'b');
    b.set(3, 'r');
    b.door_file(2, door("JOHN", "SMITH", "SPRINGFIELD, IL", "100", "45"));
  }
  // Runs the monitor until the caller shows and the next present is out.
  std::unique_ptr<PtySession> run(std::vector<std::string> args, std::vector<std::string> env) {
    PtyOptions o = b.options(std::move(args));
    for (std::string& e : env) o.env.push_back(std::move(e));
    auto s = std::make_unique<PtySession>(o);
    if (s->wait_for_text("SMITH", passes(2))) wait_for_spinner_turns(*s, 1);
    return s;
  }
  E2eBoard b;
};

bool moves(int x, int y) { return y == 1 && (x == 4 || (x >= 70 && x <= 74)); }

// The single line of a double or mixed one, as 7 bits draw it.
char32_t single_line(char32_t c) {
  switch (c) {
    case U'\u2550':  // ═
      return U'\u2500';
    case U'\u2551':  // ║
      return U'\u2502';
    case U'\u2554':  // ╔
      return U'\u250c';
    case U'\u2557':  // ╗
      return U'\u2510';
    case U'\u255a':  // ╚
      return U'\u2514';
    case U'\u255d':  // ╝
      return U'\u2518';
    default:
      return c;
  }
}

bool same_glyph(char32_t utf8_shows, char32_t seen, Charset charset) {
  if (charset != Charset::ascii || utf8_shows < 0x80) return seen == utf8_shows;
  return seen == single_line(utf8_shows);
}

struct EncodingCase {
  const char* name;
  std::vector<std::string> options;
  Charset charset;
  ColourMode colours;
};
E2E_PRINTS_NAME(EncodingCase)

const EncodingCase encoding_cases[] = {
    {"utf8 16", {"--charset=utf8", "--colors=16"}, Charset::utf8, ColourMode::sixteen},
    {"utf8 256", {"--charset=utf8", "--colors=256"}, Charset::utf8, ColourMode::palette256},
    {"utf8 truecolor",
     {"--charset=utf8", "--colors=truecolor"},
     Charset::utf8,
     ColourMode::truecolor},
    {"cp437 16", {"--charset=cp437", "--colors=16"}, Charset::cp437, ColourMode::sixteen},
    {"cp437 256", {"--charset=cp437", "--colors=256"}, Charset::cp437, ColourMode::palette256},
    {"cp437 truecolor",
     {"--charset=cp437", "--colors=truecolor"},
     Charset::cp437,
     ColourMode::truecolor},
    {"ascii 16", {"--charset=ascii", "--colors=16"}, Charset::ascii, ColourMode::sixteen},
    {"ascii 256", {"--charset=ascii", "--colors=256"}, Charset::ascii, ColourMode::palette256},
    {"ascii truecolor",
     {"--charset=ascii", "--colors=truecolor"},
     Charset::ascii,
     ColourMode::truecolor},
};

class Encodings : public ::testing::TestWithParam<EncodingCase> {};

// Each character set and colour mode against the UTF-8 screen in 16 colours:
// every cell the same glyph (a double line a single one in 7 bits) in the
// same DOS colours, and the bytes only of the set and the mode: no byte above
// 0x7F in 7 bits, no control byte in CP437 (where a UTF-8 glyph would show as
// several cells), the colours' SGR forms.
TEST_P(Encodings, ShowTheSameScreen) {
  const EncodingCase& c = GetParam();
  Board reference_board, board;
  auto reference = reference_board.run({"--charset=utf8", "--colors=16", "4"}, {});
  std::vector<std::string> args = c.options;
  args.push_back("4");
  auto s = board.run(args, {});
  ASSERT_TRUE(s->running() && reference->running()) << board.b.diagnostics(*s);

  EXPECT_EQ(terminal_output_problem(s->output(), c.charset, OutputScope::session), "");
  for (const std::string& params : sgr_parameters(s->output()))
    EXPECT_TRUE(colours_have_the_form(params, c.colours)) << params;

  VtermScreen seen(80, 25, c.charset == Charset::cp437);
  seen.feed(s->output());
  const VtermScreen& want = reference->screen();
  std::string differences;
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      if (moves(x, y)) continue;
      const SeenCell a = want.cell(x, y), b = seen.cell(x, y);
      if (!same_glyph(a.ch, b.ch, c.charset) || a.fg != b.fg || a.bg != b.bg || a.blink != b.blink)
        differences += " " + std::to_string(x) + "," + std::to_string(y) + ":" + utf8_of(a.ch) +
                       "/" + std::to_string(a.fg) + "/" + std::to_string(a.bg) + " vs " +
                       utf8_of(b.ch) + "/" + std::to_string(b.fg) + "/" + std::to_string(b.bg);
    }
  }
  EXPECT_EQ(differences, "") << seen.dump() << want.dump();
}

INSTANTIATE_TEST_SUITE_P(TerminalKinds, Encodings, ::testing::ValuesIn(encoding_cases),
                         E2E_CASE_NAMES);

// What each way of choosing gives, seen in the bytes of the first frames.
bool has(std::string_view out, std::string_view what) {
  return out.find(what) != std::string_view::npos;
}
bool seven_bits(std::string_view out) {
  for (char ch : out)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return has(out, "\x1b(0");
}
bool cp437_bytes(std::string_view out) { return has(out, "\xcd") && !has(out, "\xe2\x95\x90"); }
bool utf8_glyphs(std::string_view out) { return has(out, "\xe2\x95\x90"); }
bool sixteen(std::string_view out) { return !has(out, "38;") && has(out, "30;47m"); }
bool palette256(std::string_view out) { return has(out, "38;5;16;48;5;248m"); }
bool truecolor(std::string_view out) { return has(out, "38;2;0;0;0;48;2;170;170;170m"); }

struct ChoiceCase {
  const char* name;
  std::vector<std::string> env;
  std::vector<std::string> options;
  bool (*charset)(std::string_view);
  bool (*colours)(std::string_view);
};
E2E_PRINTS_NAME(ChoiceCase)

// The sessions run with TERM=xterm-256color and LC_ALL=C.UTF-8 unless a case
// says otherwise.
const ChoiceCase choice_cases[] = {
    {"a UTF-8 locale and xterm-256color", {}, {}, utf8_glyphs, palette256},
    {"LC_ALL=C", {"LC_ALL=C"}, {}, seven_bits, palette256},
    {"LANG=C alone", {"LC_ALL=", "LC_CTYPE=", "LANG=C"}, {}, seven_bits, palette256},
    {"no locale at all", {"LC_ALL=", "LC_CTYPE=", "LANG="}, {}, seven_bits, palette256},
    {"Latin-1", {"LC_ALL=C.ISO-8859-1"}, {}, seven_bits, palette256},
    {"SyncTERM", {"TERM=syncterm"}, {}, cp437_bytes, sixteen},
    {"NetRunner", {"TERM=ansi-256color"}, {}, cp437_bytes, palette256},
    {"plain xterm", {"TERM=xterm"}, {}, utf8_glyphs, palette256},
    {"the Linux console", {"TERM=linux"}, {}, utf8_glyphs, sixteen},
    {"GNU screen", {"TERM=screen"}, {}, utf8_glyphs, sixteen},
    {"COLORTERM=truecolor", {"COLORTERM=truecolor", "TERM=screen"}, {}, utf8_glyphs, truecolor},
    {"COLORTERM=24bit", {"COLORTERM=24bit"}, {}, utf8_glyphs, truecolor},
    // mlterm as Debian ships it: its TERM's entry has 8 colours, but it
    // names itself, and draws 24 bits.
    {"mlterm", {"TERM=mlterm", "MLTERM=3.9.0"}, {}, utf8_glyphs, truecolor},
    {"mlterm's variable under GNU screen",
     {"TERM=screen", "MLTERM=3.9.0"},
     {},
     utf8_glyphs,
     sixteen},
    {"GNOME Terminal", {"VTE_VERSION=7006"}, {}, utf8_glyphs, truecolor},
    {"--charset=utf8 over LC_ALL=C", {"LC_ALL=C"}, {"--charset=utf8"}, utf8_glyphs, palette256},
    {"--charset=cp437 over a UTF-8 locale", {}, {"--charset=cp437"}, cp437_bytes, palette256},
    {"--charset=ascii over SyncTERM", {"TERM=syncterm"}, {"--charset=ascii"}, seven_bits, sixteen},
    {"--colors=16 over COLORTERM", {"COLORTERM=truecolor"}, {"--colors=16"}, utf8_glyphs, sixteen},
    {"--colors=truecolor on the Linux console",
     {"TERM=linux"},
     {"--colors=truecolor"},
     utf8_glyphs,
     truecolor},
};

class Choices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choices, FollowTheOptionsThenTheEnvironment) {
  const ChoiceCase& c = GetParam();
  Board board;
  std::vector<std::string> args = c.options;
  args.push_back("4");
  auto s = board.run(args, c.env);
  ASSERT_TRUE(s->running()) << board.b.diagnostics(*s);
  EXPECT_TRUE(c.charset(s->output())) << board.b.diagnostics(*s);
  EXPECT_TRUE(c.colours(s->output()));
}

// A locale of the PC's character set, as glibc's localedef makes it.
TEST(TerminalKindsLocale, ACp437LocaleGivesCp437) {
  Board board;
  const std::string dir = board.b.dir / "locales";
  board.b.dir.mkdir("locales");
  // localedef warns of the categories POSIX leaves out, and says so in its
  // status, but makes the locale.
  const std::string make = "localedef -i POSIX -f IBM437 " + dir + "/C.IBM437 >/dev/null 2>&1; " +
                           "test -e " + dir + "/C.IBM437/LC_CTYPE";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make C.IBM437 here";
  auto s = board.run({"4"}, {"LOCPATH=" + dir, "LC_ALL=C.IBM437"});
  ASSERT_TRUE(s->running()) << board.b.diagnostics(*s);
  EXPECT_TRUE(cp437_bytes(s->output())) << board.b.diagnostics(*s);
}

INSTANTIATE_TEST_SUITE_P(TerminalKinds, Choices, ::testing::ValuesIn(choice_cases), E2E_CASE_NAMES);

// The terminal database's word on a TERM's colours, from a database of our
// own (TERMINFO, made with tic): 256 or more gives the 256-colour palette
// whatever the name, fewer keeps the 16 colours.
TEST(TerminalKindsTerminfo, ColoursFromTheTerminalDatabase) {
  struct Case {
    const char* term;
    bool (*colours)(std::string_view);
  };
  const Case cases[] = {{"nw-wide", palette256}, {"nw-narrow", sixteen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    Board board;
    board.b.dir.write("entries.src",
                      "nw-wide|many colours, colors#256, cup=\\E[%i%p1%d;%p2%dH,\n"
                      "nw-narrow|few colours, colors#8, cup=\\E[%i%p1%d;%p2%dH,\n");
    const std::string tic =
        "tic -o '" + (board.b.dir / "terminfo") + "' '" + (board.b.dir / "entries.src") + "'";
    ASSERT_EQ(std::system(tic.c_str()), 0);
    auto s =
        board.run({"4"}, {"TERMINFO=" + (board.b.dir / "terminfo"), std::string("TERM=") + c.term});
    ASSERT_TRUE(s->running()) << board.b.diagnostics(*s);
    EXPECT_TRUE(c.colours(s->output())) << board.b.diagnostics(*s);
  }
}

struct ReplyCase {
  const char* name;
  std::string bytes;
};
E2E_PRINTS_NAME(ReplyCase)

const ReplyCase reply_cases[] = {
    {"primary device attributes", "\x1b[?64;1;2;6;9;15;18;21;22c"},
    {"secondary device attributes", "\x1b[>41;371;0c"},
    {"cursor position", "\x1b[25;80R"},
    {"device status", "\x1b[0n"},
    {"focus in and out", "\x1b[I\x1b[O"},
    {"X10 mouse", "\x1b[M !!"},
    {"SGR mouse press and release", "\x1b[<0;10;5M\x1b[<0;10;5m"},
    {"bracketed paste markers", "\x1b[200~\x1b[201~"},
    {"an xterm's answer to a stray C1 control", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
    {"a background colour, ending in ST", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
    {"tmux's version, a DCS string", "\x1bP>|tmux 3.3a\x1b\\"},
    {"a mode report and a window size", "\x1b[?2004;2$y\x1b[8;25;80t"},
};

class Replies : public ::testing::TestWithParam<ReplyCase> {};

// A reply during monitoring is no keystroke: monitoring goes on past the
// next key check and nothing is left waiting, so a q then opens the
// confirmation. A reply that comes just after q is not its answer.
TEST_P(Replies, AreNoKeystrokes) {
  const ReplyCase& c = GetParam();
  Board board;
  auto s = board.run({"4"}, {});
  ASSERT_TRUE(s->running()) << board.b.diagnostics(*s);
  s->send(c.bytes);
  // Past a pass's end, and so past a key check.
  EXPECT_TRUE(wait_for_spinner_turns(*s, 5)) << "the reply ended the program";
  EXPECT_TRUE(s->running()) << "the reply ended the program";
  s->send("q");
  ASSERT_TRUE(s->wait_for_text("Are You Sure? Y/N", passes(1))) << board.b.diagnostics(*s);
  s->send(c.bytes);
  s->pump(300ms);
  EXPECT_TRUE(s->running()) << "the reply answered the confirmation";
  s->send("y");
  EXPECT_EQ(s->wait_exit(passes(1)), 0);
}

INSTANTIATE_TEST_SUITE_P(TerminalKinds, Replies, ::testing::ValuesIn(reply_cases), E2E_CASE_NAMES);

// Escape, then q later: two keystrokes, never one. In one pass, the second
// is still waiting at the loop test and ends the program; in the next pass,
// q is read on its own and opens the confirmation.
TEST(TerminalKindsKeys, EscapeThenQ) {
  struct Case {
    const char* name;
    bool next_pass;
  };
  const Case cases[] = {{"a second later, in the same pass", false}, {"in the next pass", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    PtySession s(board.b.options());
    const auto spinner_shows = [&](char32_t glyph) {
      return s.wait_until([&] { return s.screen().cell(spinner_at.x, spinner_at.y).ch == glyph; },
                          passes(1));
    };
    // A pass starts with the spinner's first step: two seconds to its key
    // check.
    ASSERT_TRUE(spinner_shows(U'|')) << board.b.diagnostics(s);
    s.send("\x1b");
    if (c.next_pass) {
      ASSERT_TRUE(spinner_shows(U'\\'));
      ASSERT_TRUE(spinner_shows(U'|'));
    } else {
      s.pump(1000ms);
    }
    s.send("q");
    if (c.next_pass) {
      EXPECT_TRUE(s.wait_for_text("Are You Sure? Y/N", passes(1))) << board.b.diagnostics(s);
      s.send("y");
    }
    EXPECT_EQ(s.wait_exit(passes(1)), 0) << board.b.diagnostics(s);
    if (!c.next_pass) {
      EXPECT_EQ(s.output().find("Are You Sure"), std::string::npos);
    }
  }
}

// A terminal smaller than 80x24 shows what fits and, in its last row, what it
// lacks; the notice goes once the terminal is large enough.
TEST(TerminalKindsSize, NoticeOnATerminalTooSmall) {
  Board board;
  PtyOptions o = board.b.options();
  o.columns = 40;
  o.rows = 12;
  PtySession s(o);
  ASSERT_TRUE(s.wait_for_text_at(1, 12, "nodewatch needs 80x24, not 40x12", passes(1)))
      << board.b.diagnostics(s);
  EXPECT_TRUE(wait_for_label(s, 1, " READY! "));
  s.resize(80, 25);
  EXPECT_TRUE(s.wait_for_text_at(key_hint_at.x, key_hint_at.y, key_hint, passes(1)))
      << board.b.diagnostics(s);
  EXPECT_FALSE(s.screen().contains("nodewatch needs")) << board.b.diagnostics(s);
  s.resize(79, 25);
  EXPECT_TRUE(s.wait_for_text_at(1, 25, "nodewatch needs 80x24: this terminal is 79x25", passes(1)))
      << board.b.diagnostics(s);
}

// TERM=dumb on a terminal: refused before anything is drawn. The plain
// modes still work there, and a dumb TERM with output elsewhere is no
// terminal's to refuse.
TEST(TerminalKindsDumb, IsRefusedBeforeAnythingIsDrawn) {
  Board board;
  PtyOptions o = board.b.options();
  o.env.push_back("TERM=dumb");
  PtySession s(o);
  EXPECT_EQ(s.wait_exit(5s), 1);
  EXPECT_EQ(s.output(), "");
  EXPECT_EQ(read_file(board.b.dir / "stderr.txt"),
            "nodewatch: this terminal (TERM=dumb) cannot move its cursor\n");
  EXPECT_TRUE(same_terminal_modes(s.slave_modes(), s.initial_modes()));

  o.args = {"--help"};
  PtySession help(o);
  EXPECT_EQ(help.wait_exit(5s), 0);
  EXPECT_TRUE(help.output().starts_with("Usage: nodewatch"));
}

// The usage and the version go to standard output and end with status 0
// at once, with no key waited for.
TEST(TerminalKindsHelp, UsageAndVersion) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string starts;
  };
  const Case cases[] = {
      {"--help", {"--help"}, "Usage: nodewatch [OPTION]... NODES\r\n"},
      {"-h", {"-h"}, "Usage: nodewatch [OPTION]... NODES\r\n"},
      {"--help before a count", {"--help", "4"}, "Usage: nodewatch [OPTION]... NODES\r\n"},
      {"--version", {"--version"}, "nodewatch " NODEWATCH_VERSION "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    PtySession s(board.b.options(c.args));
    EXPECT_EQ(s.wait_exit(5s), 0) << "waited for a key";
    s.pump(100ms);
    EXPECT_TRUE(s.output().starts_with(c.starts)) << s.output();
    EXPECT_EQ(read_file(board.b.dir / "stderr.txt"), "");
    if (c.args[0] == "--version") {
      EXPECT_EQ(s.output(), c.starts);
    } else {
      for (const char* says :
           {"--charset", "--colors", "--blink", "sysop.cfg", "man nodewatch", "q asks"})
        EXPECT_TRUE(s.output().find(says) != std::string::npos) << says;
    }
  }
}

// The manual page, as the build makes it, names the version the program
// prints and every option its usage lists (each line of the usage's options
// that starts with --, indented as an option is, up to the option's end).
TEST(TerminalKindsHelp, TheManualPageAgreesWithTheProgram) {
  const std::string page = read_file(MAN_PAGE);
  EXPECT_TRUE(page.starts_with(".TH NODEWATCH 1 \"")) << page.substr(0, 80);
  EXPECT_NE(page.find("\"nodewatch " NODEWATCH_VERSION "\""), std::string::npos)
      << page.substr(0, page.find('\n'));
  Board board;
  PtySession s(board.b.options({"--help"}));
  ASSERT_EQ(s.wait_exit(5s), 0);
  s.pump(100ms);
  std::vector<std::string> options;
  const std::string& usage = s.output();
  for (std::size_t at = 0; (at = usage.find("\n", at)) != std::string::npos;) {
    ++at;
    std::size_t word = usage.find_first_not_of(' ', at);
    if (word == std::string::npos || (word - at != 2 && word - at != 6)) continue;
    if (usage.compare(word, 4, "-h, ") == 0) word += 4;
    if (usage.compare(word, 2, "--") != 0) continue;
    const std::size_t end = usage.find_first_of("=[ \r", word);
    options.push_back(usage.substr(word + 2, end - word - 2));
  }
  EXPECT_GE(options.size(), 20u) << usage;
  // The page writes each - of an option as \-.
  for (const std::string& option : options) {
    std::string written = "\\-\\-";
    for (char c : option) written += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(written), std::string::npos) << "--" << option;
  }
}

}  // namespace
