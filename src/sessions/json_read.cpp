// Logoff lines read back, through Boost.JSON: the one unit that includes
// it, apart from the writing (json_text.cpp), so that the two compile side
// by side.

#include <array>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <cstdint>

#include "console/pc_text.h"
#include "layout/screen_map.h"
#include "sessions/event_words.h"
#include "sessions/json_text.h"
#include "sessions/local_time.h"

namespace {

using boost::json::object;
using boost::json::value;

// Missing key and wrong type give the same nullopt. The view points into the parsed value, so it
// is good only while that value lives; callers copy or convert the text before they return.
std::optional<std::string_view> text_at(const object& json, std::string_view key) {
  const value* found = json.if_contains(key);
  if (!found || !found->is_string()) return std::nullopt;
  return std::string_view(found->get_string());
}

std::optional<int> int_at(const object& json, std::string_view key) {
  const value* found = json.if_contains(key);
  // Boost.JSON keeps a number written with a fraction or an exponent as a double, so 3.0 or 1e2 is
  // refused here although its value is whole.
  if (!found || !found->is_int64()) return std::nullopt;
  const std::int64_t number = found->get_int64();
  // Checked before the cast, so that 2147483648 is refused instead of turning into another number.
  if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
  return static_cast<int>(number);
}

std::optional<std::int64_t> time_at(const object& json, std::string_view key) {
  const std::optional<std::string_view> text = text_at(json, key);
  return text ? parse_rfc3339(*text) : std::nullopt;
}

// Matches against reason_word, which the writer uses too, so the two spellings cannot drift apart.
// A new EndReason has to join this list and the one in read_plain_logoff_in_place, or its lines
// read as nullopt.
std::optional<EndReason> reason_of(std::string_view word) {
  for (EndReason r :
       {EndReason::ready, EndReason::off_hook, EndReason::next_caller, EndReason::stop})
    if (word == reason_word(r)) return r;
  return std::nullopt;
}

// A field a board may not keep: absent is unknown, but one of the wrong kind
// makes the whole caller unreadable.
template <typename T, typename Read>
bool optional_at(const object& json, std::string_view key, Read read, std::optional<T>& out) {
  // Absent leaves out untouched and succeeds. A key that holds null counts as present:
  // "security_level":null fails in read and so refuses the caller.
  if (!json.contains(key)) return true;
  const auto got = read(json, key);
  if (!got) return false;
  out = *got;
  return true;
}

std::optional<NodeState> state_of(std::string_view word) {
  for (NodeState s : {NodeState::ready, NodeState::in_use, NodeState::off_hook})
    if (word == state_word(s)) return s;
  return std::nullopt;
}

// Takes the object around the caller, not the caller itself. A null caller gives nullopt just as a
// malformed one does, so status_node_of tests for null before it calls this.
std::optional<CallerRecord> caller_of(const object& json) {
  const value* found = json.if_contains("caller");
  if (!found || !found->is_object()) return std::nullopt;
  const object& caller = found->get_object();
  const auto first = text_at(caller, "first_name");
  const auto last = text_at(caller, "last_name");
  if (!first || !last) return std::nullopt;
  std::optional<std::string_view> location;
  std::optional<int> level;
  std::optional<int> minutes;
  if (!optional_at(caller, "location", text_at, location) ||
      !optional_at(caller, "security_level", int_at, level) ||
      !optional_at(caller, "minutes_left", int_at, minutes))
    return std::nullopt;
  // Converting to the PC's character set also copies the text, so the record no longer depends on
  // the parsed document.
  CallerRecord record{cp437_from_characters(*first), cp437_from_characters(*last), std::nullopt,
                      level, minutes};
  if (location) record.location = cp437_from_characters(*location);
  return record;
}

}  // namespace

// The plain reader takes only the exact shape event_line writes, without escapes. Its nullopt is
// therefore no verdict: a name with an escaped quote, or keys in another order, still goes to the
// JSON parser. A field added to the line has to be taught to both readers.
std::optional<FinishedSession> finished_session_of(std::string_view line) {
  if (std::optional<FinishedSession> plain = read_plain_logoff(line)) return plain;
  return finished_session_of_json(line);
}

// A line is parsed whole, into a stack buffer for the few values a logoff
// line holds.
std::optional<FinishedSession> finished_session_of_json(std::string_view line) {
  // Enough for a line as event_line writes it; a longer one takes the heap.
  std::array<unsigned char, 4096> buffer;
  // Declared after the buffer and before the parsed value, since destruction runs in reverse: the
  // value's memory comes from this resource, which in turn draws on the buffer.
  boost::json::monotonic_resource storage(buffer.data(), buffer.size());
  boost::system::error_code error;
  const value parsed = boost::json::parse(line, error, &storage);
  if (error || !parsed.is_object()) return std::nullopt;
  const object& json = parsed.get_object();
  // A missing event is nullopt, which never equals the word, so it is refused along with the other
  // kinds.
  if (text_at(json, "event") != "logoff") return std::nullopt;
  const auto node = int_at(json, "node");
  const auto caller = caller_of(json);
  const auto since = time_at(json, "since");
  const auto until = time_at(json, "until");
  const value* seen_start = json.if_contains("seen_start");
  const auto reason_text = text_at(json, "reason");
  const auto reason = reason_text ? reason_of(*reason_text) : std::nullopt;
  // The line's seconds are not read, because since and until already give the duration.
  if (!node || *node < 1 || *node > max_nodes || !caller || !since || !until || !seen_start ||
      !seen_start->is_bool() || !reason)
    return std::nullopt;
  // Written only when true, so absence means false; a value of another kind also reads as false
  // and does not refuse the line. A missing board likewise becomes the empty name, as in a board's
  // own lines.
  const value* continues = json.if_contains("continues");
  return FinishedSession{Session{*node, *caller, *since, seen_start->get_bool(),
                                 continues && continues->is_bool() && continues->get_bool(),
                                 std::string(text_at(json, "board").value_or(""))},
                         *until, *reason};
}

// The board comes from the argument; a "board" key in the document is not looked at.
std::optional<StatusNode> status_node_of(std::string_view document, std::string_view board) {
  boost::system::error_code error;
  const value parsed = boost::json::parse(document, error);
  if (error || !parsed.is_object()) return std::nullopt;
  const object& json = parsed.get_object();
  const auto node = int_at(json, "node");
  const auto state_text = text_at(json, "state");
  const auto state = state_text ? state_of(*state_text) : std::nullopt;
  if (!node || *node < 1 || *node > max_nodes || !state) return std::nullopt;
  StatusNode shown;
  shown.node = *node;
  shown.state = *state;
  // Optional and lenient: a word that is not a string is passed over, and the node is still read.
  if (const auto word = text_at(json, "word")) shown.word = cp437_from_characters(*word);
  shown.board = std::string(board);
  // Without a caller there is no session, and since and seen_start are not examined;
  // write_status_node writes all three as null then.
  const value* caller = json.if_contains("caller");
  if (!caller || caller->is_null()) return shown;
  const auto record = caller_of(json);
  const auto since = time_at(json, "since");
  const value* seen_start = json.if_contains("seen_start");
  // Once a caller is given, an incomplete session refuses the whole node, rather than showing it
  // with nobody on.
  if (!record || !since || !seen_start || !seen_start->is_bool()) return std::nullopt;
  // The false is continues, which a node's document does not carry.
  shown.session =
      Session{*node, *record, *since, seen_start->get_bool(), false, std::string(board)};
  return shown;
}

// Gives nullopt for an unreadable document and also for one without "mqtt", which status_document
// writes only when the view has a broker.
std::optional<BrokerHealth> broker_health_of(std::string_view status_document) {
  boost::system::error_code error;
  const value parsed = boost::json::parse(status_document, error);
  if (error || !parsed.is_object()) return std::nullopt;
  const value* mqtt = parsed.get_object().if_contains("mqtt");
  if (!mqtt || !mqtt->is_object()) return std::nullopt;
  const object& health = mqtt->get_object();
  const value* connected = health.if_contains("connected");
  const value* queued = health.if_contains("queued");
  const value* dropped = health.if_contains("dropped");
  // Signs are tested before the casts to unsigned types below, where -1 would become a huge count.
  if (!connected || !connected->is_bool() || !queued || !queued->is_int64() ||
      queued->get_int64() < 0 || !dropped || !dropped->is_int64() || dropped->get_int64() < 0)
    return std::nullopt;
  return BrokerHealth{connected->get_bool(), static_cast<std::size_t>(queued->get_int64()),
                      static_cast<std::uint64_t>(dropped->get_int64())};
}

namespace {

// A count: a whole number, never negative.
std::optional<std::uint64_t> count_at(const object& json, std::string_view key) {
  const value* found = json.if_contains(key);
  if (!found || !found->is_int64() || found->get_int64() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(found->get_int64());
}

// One output's counts: absent is fine (not asked for), anything but
// {"dropped":N,"failed":N} is not.
bool output_counts_at(const object& outputs, std::string_view key,
                      std::optional<OutputCounts>& out) {
  const value* found = outputs.if_contains(key);
  if (!found) return true;
  if (!found->is_object()) return false;
  const std::optional<std::uint64_t> dropped = count_at(found->get_object(), "dropped");
  const std::optional<std::uint64_t> failed = count_at(found->get_object(), "failed");
  if (!dropped || !failed) return false;
  // Set only once both counts are read, so a failure leaves out as it was.
  out = OutputCounts{*dropped, *failed};
  return true;
}

}  // namespace

std::optional<StatusOutputs> status_outputs_of(std::string_view status_document) {
  boost::system::error_code error;
  const value parsed = boost::json::parse(status_document, error);
  if (error || !parsed.is_object()) return std::nullopt;
  const object& doc = parsed.get_object();
  const std::optional<std::string_view> generated = text_at(doc, "generated");
  const value* running = doc.if_contains("running");
  const value* outputs = doc.if_contains("outputs");
  if (!generated || !running || !running->is_bool() || (outputs && !outputs->is_object()))
    return std::nullopt;
  // The generated time stays as text and is not checked to be a time.
  StatusOutputs read{std::string(*generated), running->get_bool(), {}};
  // Leaves outputs empty, which a caller can tell apart from counts that are all zero.
  if (!outputs) return read;
  const object& counts = outputs->get_object();
  // The reference fills the counts inside read itself; if one of them fails below, read is dropped
  // whole and no partial counts get out.
  OutputsCounts& c = read.outputs.emplace();
  // Required whenever outputs is there, as status_document always writes it, while the four named
  // outputs may each be absent.
  const std::optional<std::uint64_t> messages = count_at(counts, "messages_dropped");
  if (!messages || !output_counts_at(counts, "events", c.events) ||
      !output_counts_at(counts, "hook", c.hook) || !output_counts_at(counts, "log", c.log) ||
      !output_counts_at(counts, "status_file", c.status_file))
    return std::nullopt;
  c.messages_dropped = *messages;
  return read;
}
