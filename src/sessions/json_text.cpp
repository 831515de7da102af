#include "sessions/json_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "console/pc_text.h"
#include "console/printable.h"
#include "layout/screen_map.h"
#include "sessions/event_words.h"
#include "sessions/local_time.h"

namespace {

// Our documents are few and fixed, so they are written straight into their
// text, keys in the order they are given, compact or indented; reading them
// back is json_read.cpp's.

// A UTF-8 sequence's length at the start of text, or 0 where text does not
// start with one (a stray byte, an overlong form, a surrogate, or past
// U+10FFFF).
std::size_t utf8_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return length;
}

// A JSON string: quotes and backslashes escaped, every control character
// (DEL too) as an escape, and a byte that is not UTF-8 as U+FFFD, so that
// no line ever holds a control character and every document is UTF-8.
void append_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const std::size_t length = utf8_length(text.substr(at));
      if (length == 0) {
        out += "\xef\xbf\xbd";
        ++at;
      } else {
        out += text.substr(at, length);
        at += length;
      }
      continue;
    }
    ++at;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xf];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// One document being written. Each value is given after its key inside an
// object, or on its own inside an array.
class JsonWriter {
 public:
  // indent 0 writes the document on one line without spaces; otherwise
  // each member on a line of its own, indent spaces a level.
  explicit JsonWriter(int indent = 0) : indent_(indent) {}

  JsonWriter& key(std::string_view name) {
    next_item();
    append_string(out_, name);
    out_ += indent_ ? ": " : ":";
    after_key_ = true;
    return *this;
  }
  JsonWriter& text(std::string_view value) {
    value_start();
    append_string(out_, value);
    return *this;
  }
  JsonWriter& number(std::int64_t value) {
    value_start();
    out_ += std::to_string(value);
    return *this;
  }
  JsonWriter& boolean(bool value) {
    value_start();
    out_ += value ? "true" : "false";
    return *this;
  }
  JsonWriter& null() {
    value_start();
    out_ += "null";
    return *this;
  }
  JsonWriter& open_object() { return open('{'); }
  JsonWriter& close_object() { return close('}'); }
  JsonWriter& open_array() { return open('['); }
  JsonWriter& close_array() { return close(']'); }

  std::string take() { return std::move(out_); }

 private:
  // Containers are at most a few deep in our documents.
  static constexpr std::size_t max_depth = 8;

  void line_break(std::size_t depth) {
    out_ += '\n';
    out_.append(depth * static_cast<std::size_t>(indent_), ' ');
  }
  void next_item() {
    if (depth_ == 0) return;
    if (has_items_[depth_]) out_ += ',';
    has_items_[depth_] = true;
    if (indent_) line_break(depth_);
  }
  void value_start() {
    if (!after_key_) next_item();
    after_key_ = false;
  }
  JsonWriter& open(char bracket) {
    value_start();
    out_ += bracket;
    if (depth_ + 1 < max_depth) ++depth_;
    has_items_[depth_] = false;
    return *this;
  }
  JsonWriter& close(char bracket) {
    if (indent_ && has_items_[depth_]) line_break(depth_ - 1);
    if (depth_ > 0) --depth_;
    out_ += bracket;
    return *this;
  }

  std::string out_;
  int indent_;
  std::size_t depth_ = 0;
  std::array<bool, max_depth> has_items_{};
  bool after_key_ = false;
};

// A caller, keys in this order, each field the board does not keep left
// out; for a page on the open web (is_public) only who and from where,
// nothing of their account.
void write_caller(JsonWriter& out, const CallerRecord& caller, bool is_public = false) {
  out.open_object()
      .key("first_name")
      .text(cp437_characters(caller.first_name))
      .key("last_name")
      .text(cp437_characters(caller.last_name));
  if (caller.location) out.key("location").text(cp437_characters(*caller.location));
  if (!is_public) {
    if (caller.security_level) out.key("security_level").number(*caller.security_level);
    if (caller.minutes_left) out.key("minutes_left").number(*caller.minutes_left);
  }
  out.close_object();
}

void write_event(JsonWriter& out, const Event& event, bool is_public = false) {
  out.open_object()
      .key("time")
      .text(rfc3339_local(event.time))
      .key("event")
      .text(event_word(event.kind));
  // Only in a fleet's events, so that a board's own lines stay as they were.
  if (!event.board.empty()) out.key("board").text(event.board);
  switch (event.kind) {
    case EventKind::start:
      out.key("nodes").number(event.nodes);
      break;
    case EventKind::state:
      out.key("node")
          .number(event.node)
          .key("state")
          .text(state_word(event.state))
          .key("previous")
          .text(state_word(event.previous));
      if (!event.word.empty()) out.key("word").text(cp437_characters(event.word));
      break;
    case EventKind::logon:
    case EventKind::logoff: {
      const Session session = event.session.value_or(Session{event.node, {}, event.time, true});
      out.key("node").number(event.node).key("caller");
      write_caller(out, session.caller, is_public);
      out.key("since").text(rfc3339_local(session.since));
      if (event.kind == EventKind::logoff)
        out.key("until")
            .text(rfc3339_local(event.until))
            .key("seconds")
            .number(seconds_on(session.since, event.until));
      out.key("seen_start").boolean(session.seen_start);
      if (event.kind == EventKind::logoff) out.key("reason").text(reason_word(event.reason));
      // Only where it is so, so that every other line stays as it was.
      if (session.continues) out.key("continues").boolean(true);
      break;
    }
    case EventKind::stop:
      break;
  }
  if (event.dropped > 0) out.key("dropped").number(event.dropped);
  out.close_object();
}

// A node of the status document, and of its MQTT topic.
void write_status_node(JsonWriter& out, const StatusNode& shown, bool is_public) {
  out.open_object();
  if (!shown.board.empty()) out.key("board").text(shown.board);
  out.key("node")
      .number(shown.node)
      .key("state")
      .text(shown.offline ? "offline" : state_word(shown.state));
  if (!shown.word.empty() && !shown.offline) out.key("word").text(cp437_characters(shown.word));
  if (shown.session) {
    out.key("caller");
    write_caller(out, shown.session->caller, is_public);
    out.key("since")
        .text(rfc3339_local(shown.session->since))
        .key("seen_start")
        .boolean(shown.session->seen_start);
  } else {
    out.key("caller").null().key("since").null().key("seen_start").null();
  }
  out.close_object();
}

}  // namespace

std::string event_line(const Event& event) {
  JsonWriter out;
  write_event(out, event);
  return out.take();
}

namespace {

// Reads a line exactly in event_line's shape from its start, taking nothing
// it cannot be sure of: texts only of printable ASCII without an escape, and
// whole numbers only as event_line writes them. Each step fails for good.
class PlainLine {
 public:
  explicit PlainLine(std::string_view line) : rest_(line) {}

  bool ok() const { return ok_; }
  bool at_end() const { return ok_ && rest_.empty(); }

  // The literal text, if it comes next (taken). Its length is known when
  // compiled, so that the comparison is made in place.
  template <std::size_t N>
  bool take(const char (&literal)[N]) {
    constexpr std::size_t length = N - 1;
    if (!ok_ || rest_.size() < length || std::memcmp(rest_.data(), literal, length) != 0)
      return false;
    rest_.remove_prefix(length);
    return true;
  }
  template <std::size_t N>
  void expect(const char (&literal)[N]) {
    ok_ = take(literal);
  }

  // A text's characters up to its closing quote, which is taken too: UTF-8
  // as append_string writes it, without a control character of ASCII or an
  // escape.
  std::string_view text() {
    if (!ok_) return {};
    std::size_t end = 0;
    // Most texts are printable ASCII whole: those past it, apart.
    for (; end < rest_.size() && rest_[end] != '"'; ++end) {
      const auto c = static_cast<unsigned char>(rest_[end]);
      if (c >= 0x80) return text_past_ascii(end);
      if (c < 0x20 || c == 0x7f || c == '\\') return fail();
    }
    return text_to(end);
  }

  // A whole number of at most 18 digits, without a leading 0 but for 0.
  std::int64_t number() {
    const bool negative = take("-");
    std::size_t digits = 0;
    std::int64_t value = 0;
    // Digits past the 18th are only counted (the number is refused), so that
    // the value never overflows.
    for (; ok_ && digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9'; ++digits)
      if (digits < 18) value = value * 10 + (rest_[digits] - '0');
    if (!ok_ || digits == 0 || digits > 18 || (digits > 1 && rest_[0] == '0') ||
        (negative && value == 0)) {
      fail();
      return 0;
    }
    rest_.remove_prefix(digits);
    return negative ? -value : value;
  }

  std::optional<int> int32() {
    const std::int64_t n = number();
    if (n < INT32_MIN || n > INT32_MAX) fail();
    return ok_ ? std::optional<int>(static_cast<int>(n)) : std::nullopt;
  }

  // A time's text, its closing quote taken too. An RFC 3339 time of ours is
  // 20 or 25 bytes, each a digit or a sign in its place: the quote after it
  // is the text's first, without a scan for it.
  std::optional<std::int64_t> time() {
    if (!ok_) return std::nullopt;
    const std::size_t length = rest_.size() > 20 && rest_[20] == '"'   ? 20
                               : rest_.size() > 25 && rest_[25] == '"' ? 25
                                                                       : 0;
    const std::optional<std::int64_t> t =
        length == 0 ? std::nullopt : parse_rfc3339(rest_.substr(0, length));
    if (!t) {
      fail();
      return std::nullopt;
    }
    rest_.remove_prefix(length + 1);
    return t;
  }

 private:
  std::string_view fail() {
    ok_ = false;
    return {};
  }

  // The text up to its closing quote at end (or no quote: a failure).
  std::string_view text_to(std::size_t end) {
    if (end == rest_.size()) return fail();
    const std::string_view got = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    return got;
  }

  // The rest of a text from end, where a byte past ASCII comes: each such
  // byte must begin a whole UTF-8 sequence.
  [[gnu::noinline]] std::string_view text_past_ascii(std::size_t end) {
    while (end < rest_.size() && rest_[end] != '"') {
      const auto c = static_cast<unsigned char>(rest_[end]);
      const std::size_t length =
          c >= 0x80 ? utf8_length(rest_.substr(end)) : (c < 0x20 || c == 0x7f || c == '\\' ? 0 : 1);
      if (length == 0) return fail();  // a control character, DEL, an escape, or no UTF-8
      end += length;
    }
    return text_to(end);
  }
  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace

std::optional<PlainLogoff> read_plain_logoff_in_place(std::string_view line) {
  PlainLine in(line);
  in.expect(R"({"time":")");
  in.text();
  in.expect(R"(,"event":"logoff")");
  PlainLogoff f;
  // A fleet's line names its board.
  if (in.take(R"(,"board":")")) f.board = in.text();
  in.expect(R"(,"node":)");
  const std::optional<int> node = in.int32();
  in.expect(R"(,"caller":{"first_name":")");
  f.first_name = in.text();
  in.expect(R"(,"last_name":")");
  f.last_name = in.text();
  if (in.take(R"(,"location":")")) f.location = in.text();
  if (in.take(R"(,"security_level":)")) f.security_level = in.int32();
  if (in.take(R"(,"minutes_left":)")) f.minutes_left = in.int32();
  in.expect(R"(},"since":")");
  const std::optional<std::int64_t> since = in.time();
  in.expect(R"(,"until":")");
  const std::optional<std::int64_t> until = in.time();
  in.expect(R"(,"seconds":)");
  in.number();
  in.expect(R"(,"seen_start":)");
  f.seen_start = in.take("true");
  if (!f.seen_start) in.expect("false");
  in.expect(R"(,"reason":")");
  const std::string_view reason = in.text();
  f.continues = in.take(R"(,"continues":true)");
  if (in.take(R"(,"dropped":)")) in.number();
  in.expect("}");
  if (!in.at_end() || !node || *node < 1 || *node > max_nodes || !since || !until)
    return std::nullopt;
  for (EndReason r :
       {EndReason::ready, EndReason::off_hook, EndReason::next_caller, EndReason::stop})
    if (reason == reason_word(r)) {
      f.node = *node;
      f.since = *since;
      f.until = *until;
      f.reason = r;
      return f;
    }
  return std::nullopt;
}

namespace {

// A caller's text in the PC's character set, as the JSON reading gives it.
void assign_pc_text(std::string& out, std::string_view utf8) {
  if (std::all_of(utf8.begin(), utf8.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    out = utf8;
  else
    out = cp437_from_characters(utf8);
}

}  // namespace

FinishedSession PlainLogoff::finished() const {
  FinishedSession f;
  f.session.node = node;
  f.session.board = board;
  assign_pc_text(f.session.caller.first_name, first_name);
  assign_pc_text(f.session.caller.last_name, last_name);
  if (location) assign_pc_text(f.session.caller.location.emplace(), *location);
  f.session.caller.security_level = security_level;
  f.session.caller.minutes_left = minutes_left;
  f.session.since = since;
  f.session.seen_start = seen_start;
  f.session.continues = continues;
  f.until = until;
  f.reason = reason;
  return f;
}

std::optional<FinishedSession> read_plain_logoff(std::string_view line) {
  const std::optional<PlainLogoff> plain = read_plain_logoff_in_place(line);
  if (!plain) return std::nullopt;
  return plain->finished();
}

std::string nodes_document(const std::vector<NodeSeen>& nodes,
                           const std::vector<std::string>& warnings,
                           const std::vector<std::vector<std::string>>& unreadable) {
  JsonWriter out(2);
  out.open_object().key("nodes").open_array();
  for (const NodeSeen& seen : nodes) {
    out.open_object().key("node").number(seen.node).key("state").text(state_word(seen.state));
    if (!seen.word.empty()) out.key("word").text(cp437_characters(seen.word));
    out.key("caller");
    if (seen.caller)
      write_caller(out, *seen.caller);
    else
      out.null();
    const auto at = static_cast<std::size_t>(seen.node - 1);
    if (at < unreadable.size() && !unreadable[at].empty()) {
      out.key("unreadable").open_array();
      for (const std::string& path : unreadable[at]) out.text(path);
      out.close_array();
    }
    out.close_object();
  }
  out.close_array().key("warnings").open_array();
  for (const std::string& warning : warnings) out.text(warning);
  out.close_array().close_object();
  return out.take() + "\n";
}

std::string status_document(const StatusView& view, std::int64_t generated, bool is_public) {
  JsonWriter out;
  out.open_object()
      .key("generated")
      .text(rfc3339_local(generated))
      .key("running")
      .boolean(view.running);
  if (!view.boards.empty()) {
    out.key("boards").open_array();
    for (const BoardStatus& board : view.boards)
      out.open_object()
          .key("board")
          .text(board.name)
          .key("online")
          .boolean(board.online)
          .key("since")
          .text(rfc3339_local(board.since))
          .key("seen_start")
          .boolean(board.seen_start)
          .close_object();
    out.close_array();
  }
  out.key("nodes").open_array();
  for (const StatusNode& shown : view.nodes) write_status_node(out, shown, is_public);
  out.close_array().key("calls_today").number(view.calls_today).key("recent").open_array();
  for (const FinishedSession& finished : view.recent)
    write_event(out, logoff_event(finished), is_public);
  out.close_array().key("outputs").open_object();
  const auto put = [&](const char* name, const std::optional<OutputCounts>& counts) {
    if (!counts) return;
    out.key(name)
        .open_object()
        .key("dropped")
        .number(static_cast<std::int64_t>(counts->dropped))
        .key("failed")
        .number(static_cast<std::int64_t>(counts->failed))
        .close_object();
  };
  put("events", view.outputs.events);
  put("hook", view.outputs.hook);
  put("log", view.outputs.log);
  put("status_file", view.outputs.status_file);
  out.key("messages_dropped")
      .number(static_cast<std::int64_t>(view.outputs.messages_dropped))
      .close_object();
  if (view.broker)
    out.key("mqtt")
        .open_object()
        .key("connected")
        .boolean(view.broker->connected)
        .key("queued")
        .number(static_cast<std::int64_t>(view.broker->queued))
        .key("dropped")
        .number(static_cast<std::int64_t>(view.broker->dropped))
        .close_object();
  out.close_object();
  return out.take() + "\n";
}

std::string node_document(const StatusNode& node, bool is_public) {
  JsonWriter out;
  write_status_node(out, node, is_public);
  return out.take();
}

std::string discovery_document(const DiscoveredNode& node) {
  const std::string id = node.device_id + "_node" + std::to_string(node.node);
  JsonWriter out;
  out.open_object()
      .key("name")
      .text("Node " + std::to_string(node.node))
      .key("unique_id")
      .text(id)
      .key("object_id")
      .text(id)
      .key("icon")
      .text("mdi:phone-classic")
      .key("state_topic")
      .text(node.state_topic)
      .key("value_template")
      .text("{{ value_json.state }}")
      .key("json_attributes_topic")
      .text(node.state_topic)
      .key("availability_topic")
      .text(node.availability_topic)
      .key("payload_available")
      .text("online")
      .key("payload_not_available")
      .text("offline")
      .key("device")
      .open_object()
      .key("identifiers")
      .open_array()
      .text(node.device_id)
      .close_array()
      .key("name")
      .text(node.board)
      .key("manufacturer")
      .text("nodewatch")
      .key("model")
      .text("BBS node monitor")
      .close_object()
      .close_object();
  return out.take();
}
