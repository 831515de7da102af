#include "broker/mqtt_link.h"

#include <mqtt_protocol.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "broker/mosquitto_calls.h"

namespace {

constexpr std::chrono::seconds first_retry{1};
constexpr std::chrono::seconds longest_retry{60};
// How long one look at the socket may wait. libmosquitto wakes it for each
// message handed over and for the stop (through a pipe of its own), and
// shortens it to the next keep-alive, so it need not be short: a thread
// that woke every second cost as much CPU as the passes themselves.
constexpr int loop_wait_ms = 60000;

std::string error_text(const MosquittoCalls& calls, int rc, int saved_errno) {
  return rc == MOSQ_ERR_ERRNO ? std::strerror(saved_errno) : calls.strerror(rc);
}
std::string error_text(const MosquittoCalls& calls, int rc) { return error_text(calls, rc, errno); }

}  // namespace

// libmosquitto's callbacks, run on the network thread: each hands over what
// it got, under the lock, and wakes the owner.
struct LinkCallbacks {
  static MqttLink& of(void* self) { return *static_cast<MqttLink*>(self); }

  static void connect(mosquitto* mosq, void* self, int reason, int, const mosquitto_property*) {
    MqttLink& link = of(self);
    if (reason == 0)
      for (const std::string& topic : link.settings_.subscriptions)
        link.calls_->subscribe(mosq, nullptr, topic.c_str(), 1, 0, nullptr);
    {
      std::lock_guard hold(link.lock_);
      if (reason == 0) {
        link.connected_ = true;
        ++link.logins_;
      } else {
        link.login_refused_ = true;
        link.tell("the broker " + link.name_ + " refused the login: " +
                  link.calls_->reason_string(reason) + "; trying again, at most every 60 s");
      }
    }
    link.changed_.notify_all();
    link.wake();
  }

  static void disconnect(mosquitto*, void* self, int, const mosquitto_property*) {
    MqttLink& link = of(self);
    {
      std::lock_guard hold(link.lock_);
      if (link.connected_ && !link.stopping_)
        link.tell("lost the broker " + link.name_ + "; keeping what it misses, and trying again");
      link.connected_ = false;
    }
    link.changed_.notify_all();
    link.wake();
  }

  static void publish(mosquitto*, void* self, int id, int reason, const mosquitto_property*) {
    MqttLink& link = of(self);
    {
      std::lock_guard hold(link.lock_);
      // A refusal is an answer too: the message is not kept for another try.
      link.acked_.push_back(id);
      if (reason >= 0x80) link.refused_.emplace_back(id, link.calls_->reason_string(reason));
    }
    link.changed_.notify_all();
    // An answer is taken at the next news(); only a refusal is news.
    if (reason >= 0x80) link.wake();
  }

  static void subscribe(mosquitto*, void* self, int, int count, const int* granted,
                        const mosquitto_property*) {
    MqttLink& link = of(self);
    std::lock_guard hold(link.lock_);
    for (int i = 0; i < count; ++i)
      if (granted[i] >= 0x80)
        link.tell("the broker " + link.name_ + " refused the subscription to " +
                  (static_cast<std::size_t>(i) < link.settings_.subscriptions.size()
                       ? link.settings_.subscriptions[static_cast<std::size_t>(i)]
                       : std::string("a topic")) +
                  ": " + link.calls_->reason_string(granted[i]));
  }

  static void message(mosquitto*, void* self, const mosquitto_message* m,
                      const mosquitto_property*) {
    MqttLink& link = of(self);
    {
      std::lock_guard hold(link.lock_);
      if (link.messages_.size() >= link.settings_.incoming_limit) {
        link.messages_.pop_front();
        ++link.messages_dropped_;
      }
      link.messages_.push_back(
          LinkMessage{m->topic ? m->topic : "",
                      std::string(static_cast<const char*>(m->payload),
                                  m->payload ? static_cast<std::size_t>(m->payloadlen) : 0),
                      m->retain});
    }
    link.wake();
  }

  static void log(mosquitto* mosq, void* self, int level, const char* text) {
    if ((level & MOSQ_LOG_ERR) == 0 || !text) return;
    MqttLink& link = of(self);
    // OpenSSL says only "certificate verify failed"; why is kept by the
    // connection, which is still there while libmosquitto logs it. The
    // host name is libmosquitto's own check, which leaves no reason of its
    // own: OpenSSL's checks all passed by then.
    std::string refusal;
    if (std::strstr(text, "certificate verify failed"))
      if (const SSL* ssl = static_cast<const SSL*>(link.calls_->ssl_get(mosq)))
        if (const long result = link.calls_->ssl_get_verify_result(ssl); result != X509_V_OK)
          refusal = result == X509_V_ERR_HOSTNAME_MISMATCH || result == X509_V_ERR_UNSPECIFIED
                        ? "its certificate is not made out to " + link.settings_.url.host
                        : std::string("its certificate was refused: ") +
                              link.calls_->x509_verify_cert_error_string(result);
    std::lock_guard hold(link.lock_);
    link.last_error_log_ = text;
    if (!refusal.empty()) link.certificate_refused_ = refusal;
  }
};

MqttLink::MqttLink(Made, LinkSettings settings)
    : settings_(std::move(settings)), name_(broker_name(settings_.url)) {}

std::unique_ptr<MqttLink> MqttLink::start(LinkSettings settings, std::string& why) {
  const MosquittoCalls* calls = mosquitto_calls(why);
  if (!calls) return nullptr;
  const MosquittoCalls& c = *calls;
  auto link = std::make_unique<MqttLink>(Made{}, std::move(settings));
  link->calls_ = calls;
  const LinkSettings& s = link->settings_;
  link->mosq_ = c.create(nullptr, true, link.get());
  link->wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (!link->mosq_ || link->wake_fd_ < 0) {
    why = std::string("cannot set up the connection to the broker: ") + std::strerror(errno);
    return nullptr;
  }
  mosquitto* m = link->mosq_;
  c.threaded_set(m, true);
  c.int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  c.connect_callback_set(m, LinkCallbacks::connect);
  c.disconnect_callback_set(m, LinkCallbacks::disconnect);
  c.publish_callback_set(m, LinkCallbacks::publish);
  c.subscribe_callback_set(m, LinkCallbacks::subscribe);
  c.message_callback_set(m, LinkCallbacks::message);
  c.log_callback_set(m, LinkCallbacks::log);
  int rc = MOSQ_ERR_SUCCESS;
  if (s.credentials)
    rc = c.username_pw_set(m, s.credentials->username.c_str(),
                           s.credentials->password ? s.credentials->password->c_str() : nullptr);
  if (rc == MOSQ_ERR_SUCCESS && s.will)
    rc = c.will_set(m, s.will->topic.c_str(), static_cast<int>(s.will->payload.size()),
                    s.will->payload.data(), 1, s.will->retained, nullptr);
  if (rc != MOSQ_ERR_SUCCESS) {
    why = "cannot set up the connection to " + link->name_ + ": " + error_text(c, rc);
    return nullptr;
  }
  if (s.url.tls) {
    // The broker's certificate is checked against the CA and its name
    // against the host of the address (libmosquitto's default, kept).
    if (s.ca_file) {
      if (access(s.ca_file->c_str(), R_OK) != 0) {
        why = "cannot read the CA file " + *s.ca_file + ": " + std::strerror(errno);
        return nullptr;
      }
      rc = c.tls_set(m, s.ca_file->c_str(), nullptr, nullptr, nullptr, nullptr);
    } else {
      rc = c.int_option(m, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    }
    if (rc == MOSQ_ERR_SUCCESS) rc = c.tls_insecure_set(m, false);
    if (rc != MOSQ_ERR_SUCCESS) {
      why = "cannot set up TLS for " + link->name_ + ": " + error_text(c, rc);
      return nullptr;
    }
  }
  link->thread_ = std::thread([raw = link.get()] { raw->run(); });
  return link;
}

MqttLink::~MqttLink() {
  stop();
  if (mosq_) calls_->destroy(mosq_);
  if (wake_fd_ >= 0) close(wake_fd_);
}

void MqttLink::run() {
  std::chrono::seconds retry = first_retry;
  for (;;) {
    std::uint64_t logins_before = 0;
    {
      std::lock_guard hold(lock_);
      if (stopping_) return;
      logins_before = logins_;
      last_error_log_.clear();
      certificate_refused_.clear();
      login_refused_ = false;
    }
    int rc = calls_->connect_async(mosq_, settings_.url.host.c_str(), settings_.url.port,
                                   settings_.keepalive_seconds);
    if (rc == MOSQ_ERR_SUCCESS) {
      do {
        rc = calls_->loop(mosq_, loop_wait_ms, 1);
      } while (rc == MOSQ_ERR_SUCCESS);
    }
    const int saved_errno = errno;
    std::unique_lock hold(lock_);
    if (stopping_) return;
    if (connected_) {
      connected_ = false;
      tell("lost the broker " + name_ + "; keeping what it misses, and trying again");
    }
    // A login taken starts the waits over.
    if (logins_ != logins_before) retry = first_retry;
    if (login_refused_) {
      // Told by the login's answer.
    } else if (!certificate_refused_.empty()) {
      tell("cannot reach the broker " + name_ + ": " + certificate_refused_ +
           "; trying again, at most every 60 s");
    } else if (rc != MOSQ_ERR_CONN_REFUSED && rc != MOSQ_ERR_CONN_LOST && rc != MOSQ_ERR_NO_CONN) {
      std::string cause = error_text(*calls_, rc, saved_errno);
      if (!last_error_log_.empty()) cause += " (" + last_error_log_ + ")";
      tell("cannot reach the broker " + name_ + ": " + cause +
           "; trying again, at most every 60 s");
    } else if (rc == MOSQ_ERR_CONN_LOST && logins_ == logins_before) {
      tell("the broker " + name_ + " closed the connection before the login" +
           (last_error_log_.empty() ? std::string() : " (" + last_error_log_ + ")") +
           "; trying again, at most every 60 s");
    }
    changed_.notify_all();
    wake();
    changed_.wait_for(hold, retry, [this] { return stopping_; });
    retry = std::min(retry * 2, longest_retry);
  }
}

void MqttLink::tell(std::string problem) { problems_.push_back(std::move(problem)); }

void MqttLink::wake() {
  // One write until news() has read it: a pass that finds nothing new
  // makes no system call for the link.
  if (wake_pending_.exchange(true)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
}

std::optional<int> MqttLink::publish(const std::string& topic, const std::string& payload, int qos,
                                     bool retain, std::string& why) {
  int id = 0;
  const int rc = calls_->publish(mosq_, &id, topic.c_str(), static_cast<int>(payload.size()),
                                 payload.data(), qos, retain, nullptr);
  if (rc != MOSQ_ERR_SUCCESS) {
    why = "cannot send " + topic + " to the broker " + name_ + ": " + error_text(*calls_, rc);
    return std::nullopt;
  }
  return id;
}

LinkNews MqttLink::news() {
  // Drained before the flag is cleared: a wake() in between writes
  // nothing, and what it handed over is taken below all the same.
  if (wake_pending_.load()) {
    std::uint64_t drained = 0;
    [[maybe_unused]] const ssize_t n = read(wake_fd_, &drained, sizeof drained);
    wake_pending_.store(false);
  }
  LinkNews news;
  std::lock_guard hold(lock_);
  news.connected = connected_;
  news.logins = logins_;
  news.acked.swap(acked_);
  news.refused.swap(refused_);
  news.problems.swap(problems_);
  news.messages.assign(std::make_move_iterator(messages_.begin()),
                       std::make_move_iterator(messages_.end()));
  messages_.clear();
  news.messages_dropped = messages_dropped_;
  return news;
}

bool MqttLink::wait_for_ack(int id, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock hold(lock_);
  const auto taken = [&] { return std::find(acked_.begin(), acked_.end(), id) != acked_.end(); };
  changed_.wait_until(hold, deadline, [&] { return taken() || !connected_; });
  return taken();
}

void MqttLink::stop() {
  {
    std::lock_guard hold(lock_);
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
  }
  changed_.notify_all();
  if (mosq_) calls_->disconnect(mosq_, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
  if (thread_.joinable()) thread_.join();
}
