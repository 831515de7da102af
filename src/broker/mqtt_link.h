#pragma once
// One connection to an MQTT broker, through libmosquitto (loaded at the
// first start(), see mosquitto_calls.h), kept up by a network thread of its
// own: it connects, reconnects after a loss (waiting 1 s, then twice as
// long each time, at most 60 s, and again 1 s once a login is taken),
// answers keep-alives and reads what the broker sends.
// Its callbacks only hand what they got over (under a lock) for the owner
// to take with news(); publishing only queues the message for that thread
// to write. So a broker that is slow, down or gone never holds up the
// caller.
//
// The thread is ours rather than libmosquitto's own (mosquitto_loop_start):
// that one gives up for good after a TLS or name-lookup failure, and its
// backoff grows by the square rather than doubling.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "broker/broker_credentials.h"
#include "broker/broker_url.h"

struct mosquitto;
struct MosquittoCalls;

struct LinkMessage {
  std::string topic;
  std::string payload;
  bool retained = false;
};

struct LinkSettings {
  BrokerUrl url;
  std::optional<BrokerCredentials> credentials;
  std::optional<std::string> ca_file;      // for mqtts://; the system's CAs without
  std::optional<LinkMessage> will;         // published by the broker, QoS 1, if we vanish
  std::vector<std::string> subscriptions;  // subscribed to, QoS 1, at every login
  int keepalive_seconds = 60;
  std::size_t incoming_limit = 10000;  // messages kept for news(); past that the oldest go
};

// What the network thread handed over since the last look.
struct LinkNews {
  bool connected = false;    // logged in now
  std::uint64_t logins = 0;  // logins taken so far: one more means all is to be sent again
  std::vector<int> acked;    // QoS 1 messages the broker has answered, by id
  std::vector<std::pair<int, std::string>> refused;  // those it refused, and why
  std::vector<std::string> problems;
  std::vector<LinkMessage> messages;
  std::size_t messages_dropped = 0;  // incoming ones, past incoming_limit
};

class MqttLink {
 public:
  // Only start() makes one (it is started there).
  struct Made {
   private:
    friend class MqttLink;
    Made() = default;
  };
  MqttLink(Made, LinkSettings settings);
  // Sets up the connection and starts its thread; nullptr with why when
  // the settings cannot be used (an unreadable CA file, say). A broker that
  // cannot be reached is no reason: the thread keeps trying.
  static std::unique_ptr<MqttLink> start(LinkSettings settings, std::string& why);
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  // Queues a message for the network thread to send; its id (for QoS 1,
  // see LinkNews::acked), or nullopt with why it was not taken. A QoS 1
  // message waits in libmosquitto's queue, across a loss, until the broker
  // has taken it.
  std::optional<int> publish(const std::string& topic, const std::string& payload, int qos,
                             bool retain, std::string& why);
  // What was handed over; connected and logins are as they are now.
  LinkNews news();
  // Readable when news has come (a login, a loss, a problem, a message);
  // the broker's answers to QoS 1 messages wait for the next news() without
  // it. news() empties it.
  int wake_fd() const { return wake_fd_; }
  // Waits at most until deadline for the broker to take the message of id
  // (or for the connection to go); true when it was taken. Only between
  // publish and the next news(), which takes the answers away.
  bool wait_for_ack(int id, std::chrono::steady_clock::time_point deadline);
  // Leaves the broker (a clean DISCONNECT) and ends the thread.
  void stop();

  const std::string& name() const { return name_; }

 private:
  void run();
  void tell(std::string problem);  // under lock_
  void wake();

  friend struct LinkCallbacks;

  LinkSettings settings_;
  std::string name_;                       // the broker's address, for messages
  const MosquittoCalls* calls_ = nullptr;  // libmosquitto's, loaded at the first start()
  mosquitto* mosq_ = nullptr;
  int wake_fd_ = -1;
  std::atomic<bool> wake_pending_{false};  // wake_fd_ written and not yet read
  std::thread thread_;

  std::mutex lock_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool connected_ = false;
  std::uint64_t logins_ = 0;
  std::vector<int> acked_;
  std::vector<std::pair<int, std::string>> refused_;
  bool login_refused_ = false;  // this round's login was refused, and told
  std::vector<std::string> problems_;
  std::deque<LinkMessage> messages_;
  std::size_t messages_dropped_ = 0;
  std::string last_error_log_;       // libmosquitto's last error line (TLS tells its cause there)
  std::string certificate_refused_;  // why the broker's certificate was refused, this round
};
