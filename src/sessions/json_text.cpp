#include "sessions/json_text.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "console/printable.h"
#include "layout/screen_map.h"
#include "sessions/event_words.h"
#include "sessions/local_time.h"
#include "sessions/pc_text.h"

namespace {

using Json = nlohmann::ordered_json;

Json caller_json(const CallerRecord& caller) {
  return Json{{"first_name", cp437_characters(caller.first_name)},
              {"last_name", cp437_characters(caller.last_name)},
              {"location", cp437_characters(caller.location)},
              {"security_level", caller.security_level},
              {"minutes_left", caller.minutes_left}};
}

// The writer escapes the C0 controls but leaves DEL as it is; in UTF-8 that
// byte is only ever DEL itself, so it is escaped here. Our strings are UTF-8
// by making, so the writer's replacement of a bad byte never comes into play.
std::string dump(const Json& json, int indent = -1) {
  const std::string text = json.dump(indent, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\x7f')
      out += "\\u007f";
    else
      out += c;
  }
  return out;
}

std::optional<std::string> text_at(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int> int_at(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  const auto value = it->get<std::int64_t>();
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<std::int64_t> time_at(const Json& object, const char* key) {
  const std::optional<std::string> text = text_at(object, key);
  return text ? parse_rfc3339(*text) : std::nullopt;
}

std::optional<EndReason> reason_of(const std::string& word) {
  for (EndReason r :
       {EndReason::ready, EndReason::off_hook, EndReason::next_caller, EndReason::stop})
    if (word == reason_word(r)) return r;
  return std::nullopt;
}

std::optional<CallerRecord> caller_of(const Json& object) {
  const auto it = object.find("caller");
  if (it == object.end() || !it->is_object()) return std::nullopt;
  const auto first = text_at(*it, "first_name");
  const auto last = text_at(*it, "last_name");
  const auto location = text_at(*it, "location");
  const auto level = int_at(*it, "security_level");
  const auto minutes = int_at(*it, "minutes_left");
  if (!first || !last || !location || !level || !minutes) return std::nullopt;
  return CallerRecord{cp437_from_characters(*first), cp437_from_characters(*last),
                      cp437_from_characters(*location), *level, *minutes};
}

Json event_json(const Event& event) {
  Json line{{"time", rfc3339_local(event.time)}, {"event", event_word(event.kind)}};
  switch (event.kind) {
    case EventKind::start:
      line["nodes"] = event.nodes;
      break;
    case EventKind::state:
      line["node"] = event.node;
      line["state"] = state_word(event.state);
      line["previous"] = state_word(event.previous);
      break;
    case EventKind::logon:
    case EventKind::logoff: {
      const Session session = event.session.value_or(Session{event.node, {}, event.time, true});
      line["node"] = event.node;
      line["caller"] = caller_json(session.caller);
      line["since"] = rfc3339_local(session.since);
      if (event.kind == EventKind::logoff) {
        line["until"] = rfc3339_local(event.until);
        line["seconds"] = event.until - session.since;
      }
      line["seen_start"] = session.seen_start;
      if (event.kind == EventKind::logoff) line["reason"] = reason_word(event.reason);
      break;
    }
    case EventKind::stop:
      break;
  }
  if (event.dropped > 0) line["dropped"] = event.dropped;
  return line;
}

// A caller for the open web: who and from where, nothing of their account.
void make_public(Json& caller) {
  caller.erase("security_level");
  caller.erase("minutes_left");
}

}  // namespace

std::string event_line(const Event& event) { return dump(event_json(event)); }

std::optional<FinishedSession> finished_session_of(std::string_view line) {
  const Json json = Json::parse(line, nullptr, false);
  if (!json.is_object() || text_at(json, "event") != "logoff") return std::nullopt;
  const auto node = int_at(json, "node");
  const auto caller = caller_of(json);
  const auto since = time_at(json, "since");
  const auto until = time_at(json, "until");
  const auto seen_start = json.find("seen_start");
  const auto reason_text = text_at(json, "reason");
  const auto reason = reason_text ? reason_of(*reason_text) : std::nullopt;
  if (!node || *node < 1 || *node > max_nodes || !caller || !since || !until ||
      seen_start == json.end() || !seen_start->is_boolean() || !reason)
    return std::nullopt;
  return FinishedSession{Session{*node, *caller, *since, seen_start->get<bool>()}, *until, *reason};
}

std::optional<LogoffGlance> glance_at_logoff(std::string_view line) {
  if (line.find(R"("event":"logoff","node":)") == std::string_view::npos) return std::nullopt;
  const std::size_t node_at = line.find(R"("node":)");
  const std::size_t until_at = line.rfind(R"("until":")");
  if (node_at == std::string_view::npos || until_at == std::string_view::npos) return std::nullopt;
  const char digit = node_at + 7 < line.size() ? line[node_at + 7] : '\0';
  if (digit < '1' || digit > '0' + max_nodes) return std::nullopt;
  const std::size_t time_at = until_at + 9;
  const std::size_t end = line.find('"', time_at);
  if (end == std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> until = parse_rfc3339(line.substr(time_at, end - time_at));
  if (!until) return std::nullopt;
  return LogoffGlance{digit - '0', *until};
}

std::string nodes_document(const std::vector<NodeSeen>& nodes,
                           const std::vector<std::string>& warnings) {
  Json list = Json::array();
  for (const NodeSeen& seen : nodes) {
    Json node{{"node", seen.node}, {"state", state_word(seen.state)}, {"caller", nullptr}};
    if (seen.caller) node["caller"] = caller_json(*seen.caller);
    list.push_back(std::move(node));
  }
  return dump(Json{{"nodes", std::move(list)}, {"warnings", warnings}}, 2) + "\n";
}

std::string status_document(const StatusView& view, std::int64_t generated, bool is_public) {
  Json nodes = Json::array();
  for (const StatusNode& shown : view.nodes) {
    Json node{{"node", shown.node},
              {"state", state_word(shown.state)},
              {"caller", nullptr},
              {"since", nullptr},
              {"seen_start", nullptr}};
    if (shown.session) {
      node["caller"] = caller_json(shown.session->caller);
      if (is_public) make_public(node["caller"]);
      node["since"] = rfc3339_local(shown.session->since);
      node["seen_start"] = shown.session->seen_start;
    }
    nodes.push_back(std::move(node));
  }
  Json recent = Json::array();
  for (const FinishedSession& finished : view.recent) {
    Json object = event_json(logoff_event(finished));
    if (is_public) make_public(object["caller"]);
    recent.push_back(std::move(object));
  }
  const Json document{{"generated", rfc3339_local(generated)},
                      {"running", view.running},
                      {"nodes", std::move(nodes)},
                      {"calls_today", view.calls_today},
                      {"recent", std::move(recent)}};
  return dump(document) + "\n";
}
