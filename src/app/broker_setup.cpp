/*
 * Sets up the MQTT publisher from the command line and hands it events and node states. The
 * options become PublisherSettings in one place, used both to start the publisher and by the
 * --check section, which tries a real login with the same link settings. Without --mqtt there is
 * no publisher, and the publish functions do nothing when given a null one. After an update or a
 * stop, the broker's health goes to WhoCalled and its problems to the caller's list.
 */
#include "app/broker_setup.h"

#include <poll.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/board_name.h"
#include "app/outputs_check.h"
#include "broker/broker_credentials.h"
#include "broker/broker_url.h"
#include "sessions/json_text.h"

namespace {

// How long the stop waits for the broker to take its last messages.
constexpr std::chrono::milliseconds stop_grace{2000};
// How long --check waits for the broker's answer to a login.
constexpr std::chrono::milliseconds check_login_limit{5000};

// Returns false so that a caller can report and give up in one statement.
bool fail(const std::string& why) {
  std::fprintf(stderr, "nodewatch: %s\n", why.c_str());
  return false;
}

// The publisher's settings from the command line; nullopt with why.
std::optional<PublisherSettings> publisher_settings(const CommandLine& line, std::string& why) {
  std::optional<BrokerUrl> url = parse_broker_url(line.mqtt.value_or(""), why);
  if (!url) {
    why = "--mqtt: " + why;
    return std::nullopt;
  }
  PublisherSettings settings;
  settings.board = board_name(line);
  // A path in the URL replaces the whole default prefix, board name included. With no path, a
  // board called "attic" publishes under "nodewatch/attic". The check below matters because either
  // part can come from the user.
  settings.prefix = url->path.empty() ? "nodewatch/" + settings.board : url->path;
  if (!publishable_prefix(settings.prefix)) {
    why = "--mqtt: '" + settings.prefix + "' is not a topic prefix MQTT can publish under";
    return std::nullopt;
  }
  settings.discovery = line.mqtt_discovery;
  settings.is_public = line.is_public;
  std::optional<LinkSettings> link = link_settings(line, *url, why);
  if (!link) return std::nullopt;
  settings.link = std::move(*link);
  return settings;
}

// A login to the broker and straight out again: nullopt once it is taken,
// else why not (after at most limit).
std::optional<std::string> try_login(const LinkSettings& settings,
                                     std::chrono::milliseconds limit) {
  std::string why;
  std::unique_ptr<MqttLink> link = MqttLink::start(settings, why);
  if (!link) return why;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  // News is read before each wait and the clock checked after it, so the outcome of poll itself
  // does not matter: a wake, a timeout or an interrupting signal all just lead to another look.
  for (;;) {
    LinkNews news = link->news();
    if (news.connected) return std::nullopt;
    if (!news.problems.empty()) {
      // The thread's promise to try again is no part of a one-off look.
      std::string problem = news.problems.front();
      // When the phrase is not there, find gives npos and substr keeps the whole text.
      return problem.substr(0, problem.find("; trying again"));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    // Leaving here at zero or less also keeps a negative timeout from poll, which would wait
    // without end.
    if (left.count() <= 0)
      return "no answer from the broker " + link->name() + " in " +
             std::to_string(limit.count() / 1000) + " s";
    pollfd p{link->wake_fd(), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
}

}  // namespace

std::optional<LinkSettings> link_settings(const CommandLine& line, const BrokerUrl& url,
                                          std::string& why) {
  LinkSettings settings;
  settings.url = url;
  settings.ca_file = line.mqtt_cafile;
  if (line.mqtt_auth_file) {
    // An auth file, once named, is the only source: if it cannot be read, the environment is not
    // tried instead.
    settings.credentials = read_auth_file(*line.mqtt_auth_file, why);
    if (!settings.credentials) return std::nullopt;
  } else {
    settings.credentials = credentials_from_environment(
        std::getenv("NODEWATCH_MQTT_USERNAME"), std::getenv("NODEWATCH_MQTT_PASSWORD"), why);
    // Having no credentials at all is allowed here, so the failure is told by why and not by an
    // empty result. For that, why should be empty when link_settings is called.
    if (!why.empty()) return std::nullopt;
  }
  return settings;
}

bool open_broker(const CommandLine& line, std::unique_ptr<BrokerPublisher>& out) {
  // Not asking for a broker counts as success, and out is left as it was.
  if (!line.mqtt) return true;
  std::string why;
  std::optional<PublisherSettings> settings = publisher_settings(line, why);
  if (!settings) return fail(why);
  out = BrokerPublisher::start(std::move(*settings), why);
  if (!out) return fail(why);
  return true;
}

std::string broker_check_section(const CommandLine& line, std::vector<std::string>& warnings) {
  if (!line.mqtt) return "";
  std::string why;
  std::optional<PublisherSettings> settings = publisher_settings(line, why);
  std::string out = "\nmqtt\n  broker     " + *line.mqtt + "\n";
  if (!settings) {
    // The section still shows the broker as given, and the reason appears among the warnings,
    // which also turn the exit status of --check to 1.
    warnings.push_back(why);
    return out;
  }
  out += "  topics     " + settings->prefix + "/node/N, " + settings->prefix + "/event, " +
         settings->prefix + "/status\n";
  const auto& credentials = settings->link.credentials;
  out += "  login      " +
         (credentials ? "as " + credentials->username + ", from " +
                            line.mqtt_auth_file.value_or("the environment")
                      : std::string("none")) +
         "\n";
  const std::optional<std::string> refused = try_login(settings->link, check_login_limit);
  out += std::string("  reached    ") + (refused ? "no" : "yes, the login was taken") + "\n";
  if (refused) warnings.push_back(*refused);
  // This part speaks of another process, the running monitor, through the file it writes. The line
  // is left out if the text yields no broker health.
  if (line.status_file) {
    const std::string text = read_status_document(*line.status_file);
    if (const std::optional<BrokerHealth> health = broker_health_of(text)) {
      out += "  running    " + std::string(health->connected ? "connected" : "not connected") +
             ", " + std::to_string(health->queued) + " queued, " + std::to_string(health->dropped) +
             " dropped (the status file)\n";
      if (health->dropped > 0)
        warnings.push_back("the running monitor dropped " + std::to_string(health->dropped) +
                           " event(s) for the broker");
    }
  }
  return out;
}

void publish_events(BrokerPublisher* broker, const std::vector<Event>& events) {
  if (broker && !events.empty()) broker->take(events);
}

void publish_nodes(BrokerPublisher* broker, const Board& board, WhoCalled& who, std::int64_t now,
                   EventProblems& problems) {
  if (!broker) return;
  // The update comes first, so that the health and problems read next can take account of it.
  broker->update(who.view(board, now, 0).nodes);
  who.note_broker(broker->health());
  problems.add(broker->problems());
}

void publish_stop(BrokerPublisher* broker, const std::vector<Event>& events, WhoCalled& who,
                  EventProblems& problems) {
  if (!broker) return;
  // Waits up to stop_grace, 2 seconds, for the last messages. Health is read only after that, so
  // the counts noted are those left when the wait is over.
  broker->stop(events, stop_grace);
  who.note_broker(broker->health());
  problems.add(broker->problems());
}
