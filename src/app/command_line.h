#pragma once
// The command line: GNU-style options ("--name", "--name=value", "--name
// value" or "-h") anywhere on it, as GNU getopt permutes them, and the node
// count. The first argument that is not an option is the count; the other
// operands are not read. "--" ends the options.

#include <optional>
#include <string>
#include <vector>

#include "boards/board_source.h"
#include "config/door_names.h"
#include "terminal/terminal_encoding.h"

enum class RunMode {
  monitor,   // the full-screen monitor
  help,      // the usage text
  version,   // the program's name and version
  check,     // the watched files and what each one is now, as plain text
  json,      // the nodes' states and callers as one JSON document
  headless,  // the monitor's passes with no screen and no keys, for the events
  last,      // the last finished sessions of the caller log, as plain text
};

struct CommandLine {
  RunMode mode = RunMode::monitor;
  bool bell = false;  // ring the terminal bell when a node gets a new caller
  // How characters and colours reach the terminal, when forced; otherwise
  // chosen from TERM, COLORTERM and the locale.
  std::optional<Charset> charset;
  std::optional<ColourMode> colours;
  // Who blinks the blinking cells, when forced; otherwise chosen from TERM.
  std::optional<BlinkMode> blink;
  // Where events go: a file to append to ("-": standard output, headless
  // only), and a command to run for each; how long one command may run.
  std::optional<std::string> events;
  std::optional<std::string> on_event;
  int event_timeout_seconds = 30;
  // Who called: the caller log to append finished sessions to and read back
  // at start, and the who's-online status file, without levels and minutes
  // when is_public; how many sessions --last prints.
  std::optional<std::string> log;
  std::optional<std::string> status_file;
  // The Prometheus metrics file, for node_exporter's textfile collector.
  std::optional<std::string> metrics_file;
  bool is_public = false;
  unsigned status_mode = 0644;  // the status file's read and write bits
  int last_count = 20;
  // Every directory polled each pass, never watched with inotify.
  bool poll = false;
  // How the board names the door files of nodes past the ninth.
  DoorNames door_names = DoorNames::hex;
  // The MQTT output: the broker's address (mqtt:// or mqtts://, with the
  // topics' prefix as its path), Home Assistant's discovery, the file of the
  // broker's user and password, the CA that signed its certificate, and the
  // board's name in the default prefix (nodewatch/NAME; the host name
  // without it).
  std::optional<std::string> mqtt;
  bool mqtt_discovery = false;
  std::optional<std::string> mqtt_auth_file;
  std::optional<std::string> mqtt_cafile;
  std::optional<std::string> board_name;
  // The board to read, as --board gives it: "KIND:DIR", or a DIR whose kind
  // is recognised from what it holds. None: sysop.cfg in the current
  // directory, as always.
  std::optional<std::string> board;
  // The door file a semaphore board's nodes name their callers in, when
  // --door-file names one; otherwise the first of them a node's directory
  // holds. And the character set door files are written in.
  std::optional<std::string> door_file;
  TextCharset door_charset = TextCharset::cp437;
  // The remote view: the broker whose boards to show (mqtt:// or mqtts://,
  // with the topics' prefix of the boards to show as its path, nodewatch/+
  // by default), or only the boards named (nodewatch/NAME each). The
  // credentials and the CA are --mqtt's options.
  std::optional<std::string> remote;
  std::vector<std::string> remote_boards;
  bool has_count = false;
  std::string count;  // the node count as given, when there is one
};

// Exit status for a command line that cannot be used.
constexpr int usage_error_status = 2;

// Fills line from argv. On an unknown option, a missing or bad option value,
// or options that cannot go together, writes one line to standard error and
// returns false.
bool parse_command_line(int argc, char** argv, CommandLine& line);

// The text of --help and of --version, each ending in a line feed.
std::string usage_text();
std::string version_text();
