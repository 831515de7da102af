#pragma once
// Events and what a pass saw, as JSON text (json_text.cpp), and logoff lines
// read back (json_read.cpp). The one home of JSON in the program: nothing
// else writes or reads it, nor includes the JSON library.
//
// Text from a door file is converted from the PC's character set to UTF-8;
// control characters, DEL among them, are written as \u escapes, so no line
// ever holds one as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/node_seen.h"
#include "sessions/session.h"
#include "sessions/status_view.h"

// One event as one line of JSON Lines, without the line feed, its keys in
// this order:
//   {"time":…,"event":"start","nodes":4}
//   {"time":…,"event":"state","node":2,"state":"in use","previous":"ready"}
//   {"time":…,"event":"logon","node":2,"caller":{…},"since":…,"seen_start":true}
//   {"time":…,"event":"logoff","node":2,"caller":{…},"since":…,"until":…,
//    "seconds":1260,"seen_start":true,"reason":"ready"}
//   {"time":…,"event":"stop"}
// and last "dropped":N when the event carries dropped events. A caller is
// {"first_name":…,"last_name":…,"location":…,"security_level":…,
// "minutes_left":…}; times are local, RFC 3339 (sessions/local_time.h).
std::string event_line(const Event& event);

// The session a logoff line tells of, as event_line wrote it; nullopt for any
// other line, or one that lacks a field, has one of the wrong kind, or names
// a node other than 1 to max_nodes. A line just as event_line writes it
// (texts without an escape) is read by its fixed shape (read_plain_logoff), any
// other through the JSON parser (finished_session_of_json), which reads it
// the same.
std::optional<FinishedSession> finished_session_of(std::string_view line);
// The same reading, always through the JSON parser: what the reading by the
// fixed shape is checked against.
std::optional<FinishedSession> finished_session_of_json(std::string_view line);

// A node document as node_document wrote it (a board's MQTT topic
// PREFIX/node/N), its node and session put on board; nullopt for anything
// else, or a node other than 1 to max_nodes. The caller's text comes back in
// the PC's character set, as a door file would give it.
std::optional<StatusNode> status_node_of(std::string_view document, std::string_view board);

// The session of a logoff line exactly as event_line writes it, its texts
// without an escape: the same session finished_session_of_json reads, in a
// fraction of its time. nullopt for any other line, which the JSON reading
// may still read.
std::optional<FinishedSession> read_plain_logoff(std::string_view line);

// The same reading with its texts left in the line (UTF-8), for skimming
// the lines of a long log: the session read_plain_logoff gives is
// finished(), its caller's texts in the PC's character set.
struct PlainLogoff {
  std::string_view board;
  int node = 0;
  std::string_view first_name, last_name;
  std::optional<std::string_view> location;
  std::optional<int> security_level, minutes_left;
  std::int64_t since = 0, until = 0;
  bool seen_start = true, continues = false;
  EndReason reason = EndReason::stop;
  FinishedSession finished() const;
};
std::optional<PlainLogoff> read_plain_logoff_in_place(std::string_view line);

// The --json document of the nodes a pass saw and the setup's warnings,
// two-space indented, with its final line feed: {"nodes": [{"node": 1,
// "state": "in use", "caller": {…} or null}, …], "warnings": ["…", …]}.
// A node with paths in unreadable (by node, node 1 first) has them too, as
// "unreadable": ["…", …] after its caller: what exists but cannot be read.
std::string nodes_document(const std::vector<NodeSeen>& nodes,
                           const std::vector<std::string>& warnings,
                           const std::vector<std::vector<std::string>>& unreadable = {});

// The who's-online status document, on one line with its final line feed:
//   {"generated":…,"running":true,"nodes":[{"node":1,"state":"in use",
//    "caller":{…},"since":…,"seen_start":true},…],"calls_today":3,
//    "recent":[…]}
// and with --mqtt "mqtt":{"connected":true,"queued":0,"dropped":0} last.
// A node without a caller on line has null for caller, since and seen_start;
// recent holds the view's finished sessions, newest first, each as its
// logoff event's object. For a page on the open web (is_public), no caller
// anywhere in it has "security_level" or "minutes_left".
std::string status_document(const StatusView& view, std::int64_t generated, bool is_public);

// One node of the status document, as its own document on one line (the
// MQTT topic PREFIX/node/N holds it): {"node":1,"state":"in use",
// "caller":{…},"since":…,"seen_start":true}.
std::string node_document(const StatusNode& node, bool is_public);

// Home Assistant's discovery config for a node's sensor: its state is the
// node's state word, its attributes the node's document (the caller and
// since when); available while the board's status topic says online. One device per
// board, named board and known by device_id.
struct DiscoveredNode {
  std::string board;
  std::string device_id;
  int node = 0;
  std::string state_topic;
  std::string availability_topic;
};
std::string discovery_document(const DiscoveredNode& node);

// The "mqtt" part of a status document as status_document wrote it; nullopt
// when there is none or the text is no such document.
std::optional<BrokerHealth> broker_health_of(std::string_view status_document);

// What a status document as status_document wrote it tells of how the
// outputs fared: when it was generated (as written), whether the monitor was
// running, and each output's counts (an output it has no counts of was not
// asked for; none at all in a document of an earlier version); nullopt when
// the text is no such document.
struct StatusOutputs {
  std::string generated;
  bool running = false;
  std::optional<OutputsCounts> outputs;
};
std::optional<StatusOutputs> status_outputs_of(std::string_view status_document);
