#pragma once
// JSON the program wrote, read for a test to look into, through Boost.JSON:
// objects compare equal whatever their keys' order, and print as JSON.

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using Json = boost::json::value;
using JsonObject = boost::json::object;
using JsonArray = boost::json::array;

// The value text holds, or nullopt when it is not one JSON value.
inline std::optional<Json> parse_json(std::string_view text) {
  boost::system::error_code error;
  Json value = boost::json::parse(text, error);
  if (error) return std::nullopt;
  return value;
}

// The value text holds, or null when it is not JSON (a test then fails on
// what it expected of it).
inline Json json_of(std::string_view text) { return parse_json(text).value_or(Json()); }

// A string value as std::string; empty for anything else.
inline std::string text_of(const Json& value) {
  return value.is_string() ? std::string(value.get_string()) : std::string();
}

// The number at a JSON pointer ("/outputs/hook/failed"), or nullopt where
// there is none.
inline std::optional<std::int64_t> number_at(const Json& value, std::string_view pointer) {
  boost::system::error_code error;
  const Json* found = value.find_pointer(pointer, error);
  if (!found || !found->is_int64()) return std::nullopt;
  return found->get_int64();
}

// The value at a JSON pointer, or null where there is none; and the text
// there, empty for none or for a value that is not a string.
inline Json value_at(const Json& value, std::string_view pointer) {
  boost::system::error_code error;
  const Json* found = value.find_pointer(pointer, error);
  return found ? *found : Json();
}
inline std::string text_at(const Json& value, std::string_view pointer) {
  return text_of(value_at(value, pointer));
}
