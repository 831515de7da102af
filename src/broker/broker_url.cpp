/*
 * Cuts a broker address into TLS choice, host, port and path with views taken from left to right,
 * and joins the parsed form back into text for messages. Each refusal in the parser sets why and
 * returns nullopt, so a half-filled BrokerUrl is not handed out. The path is passed on unchecked:
 * the prefix tests are separate calls, and the one for subscribing applies the one for publishing
 * to each level.
 */
#include "broker/broker_url.h"

#include <charconv>

namespace {

constexpr std::string_view plain_scheme = "mqtt://";
constexpr std::string_view tls_scheme = "mqtts://";

}  // namespace

bool publishable_prefix(std::string_view prefix) {
  if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/') return false;
  if (prefix.find("//") != std::string_view::npos) return false;
  // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative, so below
  // 0x20, and be refused.
  for (const char c : prefix)
    if (c == '#' || c == '+' || static_cast<unsigned char>(c) < 0x20 || c == '\x7f') return false;
  return true;
}

bool subscribable_prefix(std::string_view prefix) {
  if (prefix.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = prefix.find('/', start);
    // At the last level slash is npos and substr cuts the huge count to what is left. After a
    // trailing '/' start equals the size, which substr allows, and the empty level is refused.
    const std::string_view level = prefix.substr(start, slash - start);
    if (level != "+" && !publishable_prefix(level)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::optional<BrokerUrl> parse_broker_url(std::string_view text, std::string& why) {
  BrokerUrl url;
  std::string_view rest;
  if (text.substr(0, plain_scheme.size()) == plain_scheme) {
    rest = text.substr(plain_scheme.size());
  } else if (text.substr(0, tls_scheme.size()) == tls_scheme) {
    url.tls = true;
    url.port = 8883;
    rest = text.substr(tls_scheme.size());
  } else {
    why = "the broker's address starts with mqtt:// or mqtts://, not '" + std::string(text) + "'";
    return std::nullopt;
  }
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) url.path = std::string(rest.substr(slash + 1));
  if (authority.find('@') != std::string_view::npos) {
    // The address is not quoted here, unlike in the messages below, as that would repeat the
    // password.
    why =
        "the broker's address holds a user name or password, which anyone can read on the "
        "command line: put them in --mqtt-auth-file or NODEWATCH_MQTT_USERNAME and "
        "NODEWATCH_MQTT_PASSWORD";
    return std::nullopt;
  }
  // [v6 address] or host, then :port.
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      why = "the broker's address has an unclosed '[': '" + std::string(text) + "'";
      return std::nullopt;
    }
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        why = "the broker's address has text after ']': '" + std::string(text) + "'";
        return std::nullopt;
      }
      port = after.substr(1);
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) {
      why = "the broker's address has an empty port: '" + std::string(text) + "'";
      return std::nullopt;
    }
  }
  if (host.empty()) {
    why = "the broker's address names no host: '" + std::string(text) + "'";
    return std::nullopt;
  }
  if (!port.empty()) {
    int value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit, so 1883x is caught by end; a
    // number too big for int sets error.
    if (error != std::errc{} || end != port.data() + port.size() || value < 1 || value > 65535) {
      why = "the broker's port is 1 to 65535, not '" + std::string(port) + "'";
      return std::nullopt;
    }
    url.port = value;
  }
  url.host = std::string(host);
  return url;
}

std::string broker_name(const BrokerUrl& url) {
  const bool v6 = url.host.find(':') != std::string::npos;
  return std::string(url.tls ? tls_scheme : plain_scheme) + (v6 ? "[" : "") + url.host +
         (v6 ? "]" : "") + ":" + std::to_string(url.port);
}
