/*
 * Turns the program's arguments into a filled CommandLine, or refuses them with one line on
 * standard error, and holds the texts for --help and --version. The arguments are first split into
 * options and operands; getopt_long then walks the options alone, and small checkers test values
 * before they are stored. Rules that involve more than one option wait until the scan is over, so
 * the order of the options does not matter to them. The scan runs on getopt's global variables, so
 * two calls must not overlap. File names are only stored here, not opened.
 */
#include "app/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "boards/door_formats.h"
#include "broker/broker_url.h"
#include "config/ascii_case.h"

namespace {

// The values getopt_long returns for long_options. Those without a short form start at 256, above
// any character, so they cannot be mistaken for the ':' and '?' that getopt returns for errors;
// --help shares 'h' so that -h and --help reach the same case.
enum option_id {
  opt_help = 'h',
  opt_version = 256,
  opt_check,
  opt_json,
  opt_bell,
  opt_charset,
  opt_colors,
  opt_blink,
  opt_events,
  opt_on_event,
  opt_event_timeout,
  opt_headless,
  opt_log,
  opt_status_file,
  opt_public,
  opt_status_mode,
  opt_last,
  opt_poll,
  opt_door_names,
  opt_mqtt,
  opt_mqtt_discovery,
  opt_mqtt_auth_file,
  opt_mqtt_cafile,
  opt_board_name,
  opt_board,
  opt_door_file,
  opt_door_charset,
  opt_metrics_file,
  opt_remote,
  opt_remote_board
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
    {"events",        required_argument, nullptr, opt_events},
    {"on-event",      required_argument, nullptr, opt_on_event},
    {"event-timeout", required_argument, nullptr, opt_event_timeout},
    {"headless",      no_argument,       nullptr, opt_headless},
    {"log",           required_argument, nullptr, opt_log},
    {"status-file",   required_argument, nullptr, opt_status_file},
    {"public",        no_argument,       nullptr, opt_public},
    {"status-mode",   required_argument, nullptr, opt_status_mode},
    {"last",          optional_argument, nullptr, opt_last},
    {"poll",          no_argument,       nullptr, opt_poll},
    {"door-names",    required_argument, nullptr, opt_door_names},
    {"mqtt",           required_argument, nullptr, opt_mqtt},
    {"mqtt-discovery", no_argument,       nullptr, opt_mqtt_discovery},
    {"mqtt-auth-file", required_argument, nullptr, opt_mqtt_auth_file},
    {"mqtt-cafile",    required_argument, nullptr, opt_mqtt_cafile},
    {"board-name",     required_argument, nullptr, opt_board_name},
    {"board",         required_argument, nullptr, opt_board},
    {"door-file",     required_argument, nullptr, opt_door_file},
    {"door-charset",  required_argument, nullptr, opt_door_charset},
    {"metrics-file",   required_argument, nullptr, opt_metrics_file},
    {"remote",         required_argument, nullptr, opt_remote},
    {"remote-board",   required_argument, nullptr, opt_remote_board},
    {nullptr,   0,                 nullptr, 0},
};
// clang-format on

void complain(const std::string& what) {
  // The message goes in as an argument and not as the format, so a '%' the user typed comes out as
  // it is. Callers pass neither the program's name nor a newline: both are added here.
  std::fprintf(stderr, "nodewatch: %s (nodewatch --help lists the options)\n", what.c_str());
}

// Whether the argument after this one is its value. The name is compared over its own length only,
// so "--metrics out" matches the first 7 characters of "metrics-file" and keeps "out" from being
// read as the node count. An abbreviation that fits several options may also claim the next
// argument, which does no harm, as getopt_long then refuses the line.
bool takes_value(std::string_view arg) {
  // "--log=FILE" carries its value with it; what follows is an argument of its own.
  if (arg.find('=') != std::string_view::npos) return false;
  const std::string_view name = arg.substr(2);
  // A comparison over zero characters would match the first option that needs a value.
  if (name.empty()) return false;
  // getopt_long takes any unambiguous abbreviation; so does this test.
  for (const option& o : long_options)
    if (o.name && o.has_arg == required_argument &&
        std::strncmp(o.name, name.data(), name.size()) == 0)
      return true;
  // --last ends here too: its argument is optional and, as getopt_long has it, can only be joined
  // with '='.
  return false;
}

// The command line split as GNU getopt permutes it: the options, each with
// the value it takes from the next argument ("--log FILE"), wherever they
// stand, and the operands in their order. Only what starts with "--", and
// -h, is an option, so that "-2" stays a count, as it always was; after "--"
// everything is an operand.
struct SplitArguments {
  // Both lists hold pointers into argv, not copies, so argv must outlive them.
  std::vector<char*> options;  // argv[0] first, as getopt_long wants it
  std::vector<char*> operands;
};

// Walks argv once, left to right. For "--log calls.txt 4 --bell" the options become argv[0],
// "--log", "calls.txt", "--bell", and the operands "4".
SplitArguments split_arguments(int argc, char** argv) {
  SplitArguments split;
  split.options.push_back(argv[0]);
  int i = 1;
  while (i < argc) {
    const std::string_view arg = argv[i];
    // The "--" itself goes into neither list; the loop after this one takes the rest as operands.
    if (arg == "--") {
      ++i;
      break;
    }
    // Compared whole, so "-hx" or "-4" is an operand and never reaches getopt_long, which would
    // take it for short options.
    if (arg == "-h") {
      split.options.push_back(argv[i++]);
    } else if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      split.options.push_back(argv[i++]);
      // The value is taken whatever it looks like, as getopt_long does: in "--log --json" the
      // file's name is "--json". When nothing follows, the option goes in alone and the scan later
      // reports that it needs a value.
      if (takes_value(arg) && i < argc) split.options.push_back(argv[i++]);
    } else {
      split.operands.push_back(argv[i++]);
    }
  }
  while (i < argc) split.operands.push_back(argv[i++]);
  // Ends the list as argv is ended; parse_command_line leaves this entry out of the count.
  split.options.push_back(nullptr);
  return split;
}

// Finds value among names and stores the choice at the same index, so the two arrays must be kept
// in the same order; N is deduced from both, and arrays of different lengths do not compile. The
// match is exact, case included. On failure out is left as it was and the message lists the names.
template <typename Choice, std::size_t N>
bool pick(const char* option_name, const char* value, const char* const (&names)[N],
          const Choice (&choices)[N], std::optional<Choice>& out) {
  for (std::size_t i = 0; i < N; ++i) {
    if (std::strcmp(value, names[i]) == 0) {
      out = choices[i];
      return true;
    }
  }
  // Appended in place: GCC 12 takes a chain of std::string operator+ here
  // for a write out of bounds (-Warray-bounds, a false alarm), depending on
  // which headers came before.
  std::string message = "--";
  message.append(option_name).append(" takes ");
  // The separator depends on the place in the list: nothing before the first name, " or " before
  // the last, a comma before the others. Three names give "utf8, cp437 or ascii", two give "hex or
  // enigma".
  for (std::size_t i = 0; i < N; ++i)
    message.append(i == 0 ? "" : i + 1 == N ? " or " : ", ").append(names[i]);
  message.append(", not '").append(value).append("'");
  complain(message);
  return false;
}

// A board's name, as the one level of nodewatch/NAME: not empty, without
// '/', '+', '#' or a control; false after saying so.
bool board_name_value(const char* option_name, const char* value) {
  // The characters are tested on the value alone, because the prefix put before it brings a '/' of
  // its own. The empty name is ruled out first, as strpbrk finds nothing wrong with it.
  if (*value != '\0' && !std::strpbrk(value, "/+#") &&
      publishable_prefix(std::string("nodewatch/") + value))
    return true;
  complain(std::string("--") + option_name +
           " takes a name without '/', '+', '#' or controls, not '" + value + "'");
  return false;
}

// --remote shows the boards a broker tells of, with nothing of its own to
// read or publish: it goes with the monitor or --headless and their
// outputs, and without a node count or --mqtt's publishing.
bool check_remote(const CommandLine& line, bool no_count) {
  // Without --remote the only thing to refuse is --remote-board; the rest of the function may then
  // rely on line.remote being set.
  if (!line.remote) {
    if (!line.remote_boards.empty()) {
      complain("--remote-board needs --remote=URL: it says which boards to show from there");
      return false;
    }
    return true;
  }
  std::string why;
  // The result is used without a test because parse_command_line stored this same text only after
  // parse_broker_url had accepted it. A caller that sets line.remote in another way would have to
  // check it first.
  if (!line.remote_boards.empty() && !parse_broker_url(*line.remote, why)->path.empty()) {
    complain(
        "--remote-board and a prefix in --remote's address cannot go together: name the "
        "boards one way");
    return false;
  }
  // Picks the first option that conflicts, so one message names one option even when several are
  // there. The last three rows read line.mode, which therefore must be set before this function is
  // called.
  const char* other = line.mqtt                     ? "--mqtt"
                      : line.board_name             ? "--board-name"
                      : line.metrics_file           ? "--metrics-file"
                      : line.board                  ? "--board"
                      : line.door_file              ? "--door-file"
                      : line.poll                   ? "--poll"
                      : line.mode == RunMode::check ? "--check"
                      : line.mode == RunMode::json  ? "--json"
                      : line.mode == RunMode::last  ? "--last"
                                                    : nullptr;
  if (other) {
    complain(std::string("--remote and ") + other +
             " cannot go together: --remote shows other boards, and reads no board of its own");
    return false;
  }
  // After the rows above, the modes left are the monitor, --headless, --help and --version; the
  // last two watch no nodes, so a count beside them is let pass.
  if (!no_count && (line.mode == RunMode::monitor || line.mode == RunMode::headless)) {
    complain("--remote takes no node count: it shows every node the boards tell of");
    return false;
  }
  return true;
}

// A whole number of seconds from 1 to a day, as --event-timeout takes it.
bool seconds_value(const char* text, int& out) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // The first character must be a digit because strtol itself would skip spaces and take a sign: "
  // 5" and "+5" are refused here. That test also catches the empty text, and the one on end
  // catches "30s". The range comes before the cast below, which therefore always fits an int.
  if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || value < 1 || value > 86400) {
    complain(std::string("--event-timeout takes 1 to 86400 seconds, not '") + text + "'");
    return false;
  }
  out = static_cast<int>(value);
  return true;
}

// How many sessions --last=N prints: 1 to a million.
bool count_value(const char* text, int& out) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // The same tests as in seconds_value with another upper limit: "0", "1000001", "-5", "20x" and
  // the empty text are all refused, and out keeps its old value.
  if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || value < 1 || value > 1000000) {
    complain(std::string("--last takes a number of sessions from 1 to 1000000, not '") + text +
             "'");
    return false;
  }
  out = static_cast<int>(value);
  return true;
}

// A file name an option needs; false, after saying so, when it is empty.
bool file_value(const char* option_name, const char* value, std::optional<std::string>& out) {
  // "--log=" with nothing after the '=' is a value to getopt_long, an empty one, so it has to be
  // caught here.
  if (*value == '\0') {
    complain(std::string("--") + option_name + " needs a file name");
    return false;
  }
  out = value;
  return true;
}

// --status-mode's value: three or four octal digits of read and write bits
// (644, 0640); false, after saying so, for anything else.
bool mode_value(const char* text, unsigned& out) {
  const std::string_view digits(text);
  // Length and digits are gathered in one flag and judged after the loop, so there is a single
  // message for each kind of bad mode.
  bool octal = digits.size() == 3 || digits.size() == 4;
  unsigned value = 0;
  for (const char c : digits) {
    octal = octal && c >= '0' && c <= '7';
    // "640" runs through 6, 52 and 416, which is 0640. Other characters or a long text give a
    // meaningless number, but the arithmetic is unsigned and only wraps, and octal is false by
    // then.
    value = value * 8 + static_cast<unsigned>(c - '0');
  }
  // The first mask refuses any bit besides read and write, so 755 fails for its execute bits and
  // 4644 for the leading 4. The second wants both of the owner's bits, so 444 fails for want of
  // owner write.
  if (!octal || (value & ~0666u) != 0 || (value & 0600u) != 0600u) {
    complain(std::string("--status-mode takes the file's read and write bits in octal, the owner "
                         "reading and writing, as 644 or 640, not '") +
             text + "'");
    return false;
  }
  out = value;
  return true;
}

// An output named twice would leave one of the two files (or commands)
// unused without a word; false, after saying so, when the option was given
// before.
bool first_time(const char* option_name, bool given_before, const char* takes = "one file") {
  // Must be called before the new value is stored, since the callers pass has_value() of the very
  // field they are about to fill.
  if (given_before)
    complain(std::string("--") + option_name + " is given twice: each output takes " + takes);
  return !given_before;
}

// The door files --door-file takes: DORINFO1.DEF (or DORINFOn.DEF for node
// n, as always) and the other formats, in any case.
bool door_file_value(const char* value, std::optional<std::string>& out) {
  // The names in the message come from door_formats(), so a format added there shows up in it
  // without a change here; the list in usage_text is written by hand.
  std::string names = "DORINFO1.DEF";
  for (const DoorFormatInfo& f : door_formats()) names += std::string(", ") + f.file_name;
  // DORINFO1.DEF is tested apart from the formats that door_format_named looks up. The name is
  // then stored as the user typed it, so later comparisons cannot count on its case.
  if (ascii_lower(std::string(value)) != "dorinfo1.def" && !door_format_named(value)) {
    complain("--door-file takes one of " + names + ", not '" + value + "'");
    return false;
  }
  out = value;
  return true;
}

}  // namespace

// Runs in a fixed order: reset, split, scan, conflicts between modes, choice of the mode, then the
// options that need or exclude others. Every false return follows a message on standard error, so
// the caller need not add one, and line may then be partly filled and should not be used. The
// later checks also run for --help and --version: "--help --mqtt-discovery" is refused.
bool parse_command_line(int argc, char** argv, CommandLine& line) {
  // Starts from the defaults, so an option that is not given keeps its default and nothing stays
  // from an earlier call.
  line = CommandLine{};
  SplitArguments split = split_arguments(argc, argv);
  char** options = split.options.data();
  // The closing nullptr is in the vector but not in the count, as with argc and argv.
  const int option_count = static_cast<int>(split.options.size()) - 1;
  // The modes are collected as flags and not written to line.mode at once, so that two that
  // conflict are both seen, whichever came first.
  bool help = false, version = false, check = false, json = false, headless = false;
  // The mode is a plain number in line, which cannot tell "not given" from its default; this flag
  // does, for the test for a second one and for the need of --status-file.
  bool status_mode = false;
  bool last = false;
  // Keeps getopt from printing messages of its own beside those of complain.
  opterr = 0;
  optind = 0;  // a fresh scan, also when called again
  for (;;) {
    int index = 0;
    // The '+' stops getopt from reordering the list, which split_arguments has already sorted out.
    // The ':' makes a missing value come back as ':' and not as '?', so that it gets its own
    // message. The 'h' is the only short option.
    const int c = getopt_long(option_count, options, "+:h", long_options, &index);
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
      case opt_poll:
        line.poll = true;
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
      case opt_door_names: {
        static const char* const names[] = {"hex", "enigma"};
        static const DoorNames choices[] = {DoorNames::hex, DoorNames::enigma};
        // pick fills an optional, so the choice goes through a local one; after pick returns true
        // it holds a value and can be read without a test.
        std::optional<DoorNames> picked;
        if (!pick("door-names", optarg, names, choices, picked)) return false;
        line.door_names = *picked;
        break;
      }
      case opt_blink: {
        static const char* const names[] = {"terminal", "soft"};
        static const BlinkMode choices[] = {BlinkMode::terminal, BlinkMode::soft};
        if (!pick("blink", optarg, names, choices, line.blink)) return false;
        break;
      }
      case opt_events:
        if (!first_time("events", line.events.has_value())) return false;
        // A lone "-" passes here, whatever the mode; whether standard output is free is decided
        // after the scan, when the mode is known.
        if (*optarg == '\0') {
          complain("--events needs a file name, or - for standard output");
          return false;
        }
        line.events = optarg;
        break;
      case opt_on_event:
        if (!first_time("on-event", line.on_event.has_value(), "one command")) return false;
        if (*optarg == '\0') {
          complain("--on-event needs a command");
          return false;
        }
        line.on_event = optarg;
        break;
      case opt_event_timeout:
        if (!seconds_value(optarg, line.event_timeout_seconds)) return false;
        break;
      case opt_headless:
        headless = true;
        break;
      case opt_log:
        if (!first_time("log", line.log.has_value())) return false;
        if (!file_value("log", optarg, line.log)) return false;
        break;
      case opt_metrics_file:
        if (!first_time("metrics-file", line.metrics_file.has_value())) return false;
        if (!file_value("metrics-file", optarg, line.metrics_file)) return false;
        break;
      case opt_status_file:
        if (!first_time("status-file", line.status_file.has_value())) return false;
        if (!file_value("status-file", optarg, line.status_file)) return false;
        break;
      case opt_public:
        line.is_public = true;
        break;
      case opt_status_mode:
        if (status_mode) {
          complain("--status-mode is given twice");
          return false;
        }
        status_mode = true;
        if (!mode_value(optarg, line.status_mode)) return false;
        break;
      case opt_last:
        last = true;
        // optarg is null for a plain --last, and last_count then keeps its default. In "--last 5"
        // the 5 is not this option's value but an operand; only "--last=5" sets the count.
        if (optarg && !count_value(optarg, line.last_count)) return false;
        break;
      case opt_mqtt: {
        std::string why;
        // Parsed here only to refuse a bad address early with the parser's reason; what is stored
        // is the text.
        if (!parse_broker_url(optarg, why)) {
          complain("--mqtt: " + why);
          return false;
        }
        line.mqtt = optarg;
        break;
      }
      case opt_mqtt_discovery:
        line.mqtt_discovery = true;
        break;
      case opt_mqtt_auth_file:
        if (!file_value("mqtt-auth-file", optarg, line.mqtt_auth_file)) return false;
        break;
      case opt_mqtt_cafile:
        if (!file_value("mqtt-cafile", optarg, line.mqtt_cafile)) return false;
        break;
      case opt_board_name:
        if (!board_name_value("board-name", optarg)) return false;
        line.board_name = optarg;
        break;
      case opt_board:
        if (*optarg == '\0') {
          complain("--board needs KIND:DIR or the board's DIR");
          return false;
        }
        line.board = optarg;
        break;
      case opt_door_file:
        if (!door_file_value(optarg, line.door_file)) return false;
        break;
      case opt_door_charset: {
        static const char* const names[] = {"cp437", "utf8", "auto"};
        static const TextCharset choices[] = {TextCharset::cp437, TextCharset::utf8,
                                              TextCharset::automatic};
        std::optional<TextCharset> picked;
        if (!pick("door-charset", optarg, names, choices, picked)) return false;
        line.door_charset = *picked;
        break;
      }
      case opt_remote: {
        std::string why;
        const std::optional<BrokerUrl> url = parse_broker_url(optarg, why);
        if (!url) {
          complain("--remote: " + why);
          return false;
        }
        // An address without a prefix is accepted. A given one is tested as a subscription, where
        // '+' may stand for a level, unlike in the names that board_name_value takes.
        if (!url->path.empty() && !subscribable_prefix(url->path)) {
          complain("--remote: '" + url->path +
                   "' is not a topic prefix to watch: levels of text or '+', no '#'");
          return false;
        }
        line.remote = optarg;
        break;
      }
      case opt_remote_board:
        if (!board_name_value("remote-board", optarg)) return false;
        // The one option that collects: each use adds a board, in the order given.
        line.remote_boards.emplace_back(optarg);
        break;
      case ':':
        // getopt has already moved past the option, so the one at fault is at optind - 1.
        complain(std::string("option '") + options[optind - 1] + "' needs a value");
        return false;
      default: {
        // getopt_long names a known option given a value it does not take
        // (--check=4) in optopt; an unknown one leaves optopt 0.
        const std::string arg = options[optind - 1];
        // For "--check=4" the part from the '=' on is cut, and the message names "--check". An
        // abbreviation that fits several options, such as "--mq", leaves optopt 0 as well and is
        // reported as unknown.
        if (optopt != 0)
          complain("option '" + arg.substr(0, arg.find('=')) + "' takes no value");
        else
          complain("unknown option '" + arg + "'");
        return false;
      }
    }
  }
  // From here to the choice of the mode, any two of --check, --json, --headless and --last are
  // refused.
  if (check && json) {
    complain("--check and --json cannot go together");
    return false;
  }
  if (headless && (check || json)) {
    complain(std::string("--headless and ") + (check ? "--check" : "--json") +
             " cannot go together");
    return false;
  }
  if (last && (check || json || headless)) {
    complain(std::string("--last and ") +
             (check  ? "--check"
              : json ? "--json"
                     : "--headless") +
             " cannot go together");
    return false;
  }
  // The four modes in the middle exclude each other by now, so the order matters only for the
  // first two: --help wins over --version, and both win over the others. "--help --check" shows
  // the help.
  line.mode = help       ? RunMode::help
              : version  ? RunMode::version
              : check    ? RunMode::check
              : json     ? RunMode::json
              : last     ? RunMode::last
              : headless ? RunMode::headless
                         : RunMode::monitor;
  if (!check_remote(line, split.operands.empty())) return false;
  // With --remote the list is shorter in practice, since check_remote has already refused --mqtt
  // and --metrics-file beside it.
  if (line.mode == RunMode::headless && !line.events && !line.on_event && !line.log &&
      !line.status_file && !line.mqtt && !line.metrics_file) {
    complain(
        "--headless needs --events, --on-event, --log, --status-file, --mqtt or --metrics-file: "
        "it has nothing else to report to");
    return false;
  }
  if (!line.mqtt) {
    // Each pair holds whether the option is there without its partner, and its name. The password
    // and CA files also serve the connection of --remote, so that excuses them; discovery is only
    // about publishing and has no such excuse.
    for (const auto& [given, name] :
         {std::pair{line.mqtt_discovery, "--mqtt-discovery"},
          std::pair{line.mqtt_auth_file.has_value() && !line.remote, "--mqtt-auth-file"},
          std::pair{line.mqtt_cafile.has_value() && !line.remote, "--mqtt-cafile"}}) {
      if (given) {
        complain(std::string(name) + " needs --mqtt=URL: it says how to publish there");
        return false;
      }
    }
  }
  // --remote need not be considered: check_remote refuses --board-name beside it.
  if (line.board_name && !line.mqtt && !line.metrics_file) {
    complain("--board-name needs --mqtt=URL or --metrics-file=FILE: it names the board there");
    return false;
  }
  if (line.mqtt_cafile && line.remote && line.remote->rfind("mqtts://", 0) != 0) {
    complain("--mqtt-cafile needs an mqtts:// address: TLS is what the CA is for");
    return false;
  }
  if (line.mqtt_cafile && line.mqtt && line.mqtt->rfind("mqtts://", 0) != 0) {
    complain("--mqtt-cafile needs an mqtts:// address: TLS is what the CA is for");
    return false;
  }
  if (line.mode == RunMode::last && !line.log) {
    complain("--last needs --log=FILE: the caller log to read");
    return false;
  }
  if (line.is_public && !line.status_file && !line.mqtt) {
    complain("--public needs --status-file or --mqtt: it is what they leave out");
    return false;
  }
  if (status_mode && !line.status_file) {
    complain("--status-mode needs --status-file: it is the status file's mode");
    return false;
  }
  // An optional without a value compares unequal to "-", so this holds only when --events was
  // given. It comes after the mode is set because the same value is allowed with --headless.
  if (line.mode == RunMode::monitor && line.events == "-") {
    complain("--events=- (standard output) needs --headless: the monitor draws there");
    return false;
  }
  // The first operand is the count; the others are not read, as always.
  if (!split.operands.empty()) {
    line.has_count = true;
    // Passed on as the user wrote it: whether it is a number, and one in range, is not tested
    // here.
    line.count = split.operands.front();
  }
  return true;
}

// The macro must expand to a string literal, as the three pieces are joined by the compiler and
// not at run time.
std::string version_text() { return "nodewatch " NODEWATCH_VERSION "\n"; }

// Written by hand, so it has to be changed together with long_options, the names given to pick and
// the limits in the checkers. The defaults it quotes, such as 30 seconds and 20 sessions, are not
// set in the parser either: they are what CommandLine{} starts with. The text ends in a newline
// and is returned, not printed, which leaves the choice of stream to the caller.
std::string usage_text() {
  return "Usage: nodewatch [OPTION]... NODES\n"
         "  or:  nodewatch [OPTION]... --board=[KIND:]DIR [NODES]\n"
         "Shows, on one 80x25 screen, what each node of a bulletin-board system is\n"
         "doing: ready, in use or off-hook, and for a node in use its caller's name,\n"
         "location, security level and minutes left. NODES is how many nodes to\n"
         "watch, 1 to 250: up to 4 on four panels, more on a list (key v shows the\n"
         "list at any count; arrows, PgUp/PgDn, Home/End scroll it, a shows only the\n"
         "nodes in use).\n"
         "\n"
         "It reads sysop.cfg from the current directory: lines naming the directory\n"
         "of the semaphores (raready.N, rabusy.N), then the directories of nodes 1,\n"
         "2, ... NODES (with each node's dorinfo1.def, or dorinfoN.def for node N),\n"
         "each ending in its '/'. With --board it reads instead the board in DIR\n"
         "through its own files: Synchronet, WWIV, Magicka, GameSrv or Mystic.\n"
         "\n"
         "Options (anywhere on the line; after -- only NODES):\n"
         "  --check             list the files watched for nodes 1 to NODES and what\n"
         "                      each one is now, and warn about sysop.cfg; no monitor\n"
         "  --json              print the nodes' states and callers as JSON; no monitor\n"
         "  --board=KIND:DIR    read the board in DIR through its own files: KIND is\n"
         "                      semaphores, synchronet, wwiv, magicka, gamesrv or\n"
         "                      mystic; --board=DIR takes the kind from what DIR holds.\n"
         "                      NODES may then be left out where the board says it\n"
         "  --door-file=NAME    the door file of a semaphore board's nodes: DORINFO1.DEF,\n"
         "                      DOOR.SYS, DOOR32.SYS, CHAIN.TXT or CALLINFO.BBS (by\n"
         "                      default DORINFO, else the first a node's directory has)\n"
         "  --door-charset=SET  cp437, utf8 or auto: the door files' characters (cp437)\n"
         "  --door-names=SCHEME hex or enigma: the door files' names past node 9 (hex:\n"
         "                      node 10's is dorinfoa.def; enigma: DORINFO0.DEF)\n"
         "  --bell              ring the terminal bell when a node gets a new caller\n"
         "  --events=FILE       append each logon, logoff and state change to FILE,\n"
         "                      one JSON object a line (- for standard output, with\n"
         "                      --headless)\n"
         "  --on-event=COMMAND  run /bin/sh -c COMMAND for each event, the event in its\n"
         "                      environment (NODEWATCH_*) and on its standard input\n"
         "  --event-timeout=SECONDS  end a COMMAND still running after SECONDS (30)\n"
         "  --headless          no screen and no keys: only the events, as they happen,\n"
         "                      until SIGTERM or SIGINT; SIGHUP reopens the events file\n"
         "                      and the caller log\n"
         "  --log=FILE          append each finished session to FILE, and read its last\n"
         "                      sessions back at start for the last-callers page (l)\n"
         "  --last[=N]          print the last N (20) finished sessions of --log's FILE,\n"
         "                      newest first; no monitor, no NODES needed\n"
         "  --metrics-file=FILE keep FILE holding the nodes' states and the outputs'\n"
         "                      counts as Prometheus metrics (node_exporter's textfile\n"
         "                      collector)\n"
         "  --status-file=FILE  keep FILE holding who is online, as JSON, for a web page\n"
         "                      (contrib/web/whosonline.html)\n"
         "  --public            no security levels or minutes left in the status file\n"
         "                      and the node topics of --mqtt\n"
         "  --status-mode=MODE  the status file's mode in octal (644: any user, a web\n"
         "                      server among them, may read it)\n"
         "  --poll              read every watched directory each pass, as on a mount\n"
         "                      whose changes inotify cannot see (by default nodewatch\n"
         "                      is told of changes, and polls only where it must)\n"
         "  --charset=SET       utf8, cp437 or ascii: how characters reach the terminal\n"
         "                      (by default from TERM and the locale)\n"
         "  --colors=MODE       16, 256 or truecolor: how colours reach the terminal\n"
         "                      (by default from COLORTERM, TERM and terminfo)\n"
         "  --blink=HOW         terminal or soft: the terminal's own blink, or one that\n"
         "                      nodewatch draws itself (by default soft only where\n"
         "                      TERM names a terminal that does not blink)\n"
         "  --mqtt=URL          publish each node's state, each event and whether the\n"
         "                      monitor runs to an MQTT broker: mqtt://HOST[:PORT][/PREFIX]\n"
         "                      or mqtts://... (TLS); PREFIX is nodewatch/BOARD unless\n"
         "                      given (topics PREFIX/node/N, PREFIX/event, PREFIX/status)\n"
         "  --board-name=NAME   BOARD in that prefix and the metrics' board label (by\n"
         "                      default the host name)\n"
         "  --mqtt-discovery    publish Home Assistant's discovery configs: a device per\n"
         "                      board, a sensor per node\n"
         "  --mqtt-auth-file=FILE  the broker's user and password, one line user:password\n"
         "                      in a file only its owner may read (or the environment's\n"
         "                      NODEWATCH_MQTT_USERNAME and NODEWATCH_MQTT_PASSWORD)\n"
         "  --mqtt-cafile=FILE  the CA that signed the broker's certificate (mqtts://;\n"
         "                      by default the system's); its name must match HOST\n"
         "  --remote=URL        show every board publishing to that broker (with --mqtt)\n"
         "                      on the node list, grouped by board, instead of a board of\n"
         "                      its own (no node count): mqtt://HOST[:PORT][/PREFIX] or\n"
         "                      mqtts://...; PREFIX (nodewatch/+ unless given, '+' any one\n"
         "                      level) is that of the boards to show\n"
         "  --remote-board=NAME  only the board NAME (nodewatch/NAME); repeat for more\n"
         "  -h, --help          show this text\n"
         "      --version       show the version\n"
         "\n"
         "Keys: q asks \"Are You Sure? Y/N\"; N goes on monitoring, any other key quits.\n"
         "      l shows the last callers, who is on and the calls of today; any key goes\n"
         "      back.\n"
         "\n"
         "man nodewatch has the details.\n";
}
