#pragma once
// The broker's address as --mqtt and --remote take it:
// mqtt://host[:port][/topic/prefix] or mqtts://… (TLS, port 8883 by
// default, 1883 without). A user name or password in the address is
// refused: the command line is where ps shows them.

#include <optional>
#include <string>
#include <string_view>

struct BrokerUrl {
  bool tls = false;
  std::string host;
  int port = 1883;
  std::string path;  // what follows the first '/' after the host, or empty
};

// The address, or nullopt with why it cannot be used.
std::optional<BrokerUrl> parse_broker_url(std::string_view text, std::string& why);

// A topic prefix that names topics to publish under: not empty, no empty
// level, no wildcard, no control character.
bool publishable_prefix(std::string_view prefix);

// A topic prefix that names topics to subscribe to: as a publishable one,
// but a level may be '+' (any one level) as a whole.
bool subscribable_prefix(std::string_view prefix);

// The address as the sysop gave it, for messages: scheme, host and port.
std::string broker_name(const BrokerUrl& url);
