#include "app/command_line.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

enum option_id {
  opt_help = 'h',
  opt_version = 256,
  opt_check,
  opt_json,
  opt_bell,
  opt_charset,
  opt_colors,
  opt_blink
};

// clang-format off
constexpr option long_options[] = {
    {"help",    no_argument,       nullptr, opt_help},
    {"version", no_argument,       nullptr, opt_version},
    {"check",   no_argument,       nullptr, opt_check},
    {"json",    no_argument,       nullptr, opt_json},
    {"bell",    no_argument,       nullptr, opt_bell},
    {"charset", required_argument, nullptr, opt_charset},
    {"colors",  required_argument, nullptr, opt_colors},
    {"blink",   required_argument, nullptr, opt_blink},
    {nullptr,   0,                 nullptr, 0},
};
// clang-format on

void complain(const std::string& what) {
  std::fprintf(stderr, "nodewatch: %s (nodewatch --help lists the options)\n", what.c_str());
}

bool takes_value(std::string_view arg) {
  if (arg.find('=') != std::string_view::npos) return false;
  const std::string_view name = arg.substr(2);
  if (name.empty()) return false;
  // getopt_long takes any unambiguous abbreviation; so does this test.
  for (const option& o : long_options)
    if (o.name && o.has_arg == required_argument &&
        std::strncmp(o.name, name.data(), name.size()) == 0)
      return true;
  return false;
}

// How many of argv's first entries are the program's name and its options:
// the count is the first argument that neither starts with "--" nor is
// "-h", so that "-2" stays a count, as it always was.
int options_end(int argc, char** argv) {
  int i = 1;
  while (i < argc) {
    const std::string_view arg = argv[i];
    if (arg == "--") return i + 1;
    if (arg == "-h") {
      ++i;
    } else if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      i += takes_value(arg) && i + 1 < argc ? 2 : 1;
    } else {
      break;
    }
  }
  return i;
}

template <typename Choice, std::size_t N>
bool pick(const char* option_name, const char* value, const char* const (&names)[N],
          const Choice (&choices)[N], std::optional<Choice>& out) {
  for (std::size_t i = 0; i < N; ++i) {
    if (std::strcmp(value, names[i]) == 0) {
      out = choices[i];
      return true;
    }
  }
  std::string allowed;
  for (std::size_t i = 0; i < N; ++i)
    allowed += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(names[i]);
  complain(std::string("--") + option_name + " takes " + allowed + ", not '" + value + "'");
  return false;
}

}  // namespace

bool parse_command_line(int argc, char** argv, CommandLine& line) {
  line = CommandLine{};
  const int end = options_end(argc, argv);
  bool help = false, version = false, check = false, json = false;
  opterr = 0;
  optind = 0;  // a fresh scan, also when called again
  for (;;) {
    int index = 0;
    const int c = getopt_long(end, argv, "+:h", long_options, &index);
    if (c == -1) break;
    switch (c) {
      case opt_help:
        help = true;
        break;
      case opt_version:
        version = true;
        break;
      case opt_check:
        check = true;
        break;
      case opt_json:
        json = true;
        break;
      case opt_bell:
        line.bell = true;
        break;
      case opt_charset: {
        static const char* const names[] = {"utf8", "cp437", "ascii"};
        static const Charset choices[] = {Charset::utf8, Charset::cp437, Charset::ascii};
        if (!pick("charset", optarg, names, choices, line.charset)) return false;
        break;
      }
      case opt_colors: {
        static const char* const names[] = {"16", "256", "truecolor"};
        static const ColourMode choices[] = {ColourMode::sixteen, ColourMode::palette256,
                                             ColourMode::truecolor};
        if (!pick("colors", optarg, names, choices, line.colours)) return false;
        break;
      }
      case opt_blink: {
        static const char* const names[] = {"terminal", "soft"};
        static const BlinkMode choices[] = {BlinkMode::terminal, BlinkMode::soft};
        if (!pick("blink", optarg, names, choices, line.blink)) return false;
        break;
      }
      case ':':
        complain(std::string("option '") + argv[optind - 1] + "' needs a value");
        return false;
      default: {
        // getopt_long names a known option given a value it does not take
        // (--check=4) in optopt; an unknown one leaves optopt 0.
        const std::string arg = argv[optind - 1];
        if (optopt != 0)
          complain("option '" + arg.substr(0, arg.find('=')) + "' takes no value");
        else
          complain("unknown option '" + arg + "'");
        return false;
      }
    }
  }
  if (check && json) {
    complain("--check and --json cannot go together");
    return false;
  }
  line.mode = help      ? RunMode::help
              : version ? RunMode::version
              : check   ? RunMode::check
              : json    ? RunMode::json
                        : RunMode::monitor;
  if (end < argc) {
    line.has_count = true;
    line.count = argv[end];
  }
  return true;
}

std::string version_text() { return "nodewatch " NODEWATCH_VERSION "\n"; }

std::string usage_text() {
  return "Usage: nodewatch [OPTION]... NODES\n"
         "Shows, on one 80x25 screen, what each node of a bulletin-board system is\n"
         "doing: ready, in use or off-hook, and for a node in use its caller's name,\n"
         "location, security level and minutes left. NODES is how many nodes to\n"
         "watch, 1 to 4.\n"
         "\n"
         "It reads sysop.cfg from the current directory: five lines naming the\n"
         "directory of the semaphores (raready.N, rabusy.N), then the directories of\n"
         "nodes 1 to 4 (with each node's dorinfo1.def, or dorinfoN.def for node N),\n"
         "each ending in its '/'.\n"
         "\n"
         "Options (before NODES):\n"
         "  --check             list the files watched for nodes 1 to NODES and what\n"
         "                      each one is now, and warn about sysop.cfg; no monitor\n"
         "  --json              print the nodes' states and callers as JSON; no monitor\n"
         "  --bell              ring the terminal bell when a node gets a new caller\n"
         "  --charset=SET       utf8, cp437 or ascii: how characters reach the terminal\n"
         "                      (by default from TERM and the locale)\n"
         "  --colors=MODE       16, 256 or truecolor: how colours reach the terminal\n"
         "                      (by default from COLORTERM, TERM and terminfo)\n"
         "  --blink=HOW         terminal or soft: the terminal's own blink, or one that\n"
         "                      nodewatch draws itself (by default soft only where\n"
         "                      TERM names a terminal that does not blink)\n"
         "  -h, --help          show this text\n"
         "      --version       show the version\n"
         "\n"
         "Keys: q asks \"Are You Sure? Y/N\"; N goes on monitoring, any other key quits.\n"
         "\n"
         "man nodewatch has the details.\n";
}
