#pragma once
// The MQTT output the command line asks for (--mqtt and its options), set
// up before anything is drawn, and fed by the monitor and headless runs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/event_setup.h"
#include "app/who_called.h"
#include "broker/broker_publisher.h"
#include "broker/broker_url.h"
#include "nodes/board.h"

// The connection's address, credentials (--mqtt-auth-file, else the
// environment) and CA (--mqtt-cafile), as --mqtt and --remote share them;
// nullopt with why when the credentials cannot be had.
std::optional<LinkSettings> link_settings(const CommandLine& line, const BrokerUrl& url,
                                          std::string& why);

// The publisher, started, into out (none when --mqtt is not given); false
// after one line on standard error saying why it cannot be (an auth file
// others may read, say). A broker that is down is no reason.
bool open_broker(const CommandLine& line, std::unique_ptr<BrokerPublisher>& out);

// For --check, with --mqtt: the broker, the topics and the login it would
// use, whether a login is taken now (waiting at most five seconds), and what
// a running monitor's status file says of it. Each problem is added to
// warnings.
std::string broker_check_section(const CommandLine& line, std::vector<std::string>& warnings);

// A pass's events for the broker, when there is one.
void publish_events(BrokerPublisher* broker, const std::vector<Event>& events);
// The nodes as who shows them at now (its history given the pass's events
// already); the broker's health noted for the status file, and what went
// wrong added to problems.
void publish_nodes(BrokerPublisher* broker, const Board& board, WhoCalled& who, std::int64_t now,
                   EventProblems& problems);
// The stop's events and "offline", waiting a little for the broker; how it
// then stands noted for the last metrics.
void publish_stop(BrokerPublisher* broker, const std::vector<Event>& events, WhoCalled& who,
                  EventProblems& problems);
