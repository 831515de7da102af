#pragma once
// A real mosquitto broker of the test's own, on a free port of 127.0.0.1,
// with a password file and an ACL (and TLS when given a certificate), that
// the test can kill and start again on the same port; and subscribers
// (mosquitto_sub) that log what they get as "topic payload" lines. Their
// passwords go in mosquitto_sub's own options file, never on a command line.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

struct BrokerUser {
  std::string name;
  std::string password;
  std::vector<std::string> acl;  // ACL lines: "topic readwrite nodewatch/#", ...
};

struct BrokerTls {
  std::string ca_file, cert_file, key_file;
};

class MosquittoBroker {
 public:
  // persistent: the broker keeps its sessions and retained messages on disk
  // when it stops cleanly, and reads them back when started again.
  explicit MosquittoBroker(std::vector<BrokerUser> users, std::optional<BrokerTls> tls = {},
                           bool persistent = false);
  ~MosquittoBroker();

  int port() const { return port_; }
  // mqtt://127.0.0.1:PORT (mqtts:// with TLS, host as given) and path.
  std::string url(const std::string& path = "", const std::string& host = "127.0.0.1") const;
  // Starts it (again), true once it listens.
  bool start();
  // SIGKILL, and waits for it to go.
  void kill();
  // SIGTERM: a clean stop, which saves what a persistent broker keeps.
  void stop();

  // The retained messages under filter now, as user sees them, in the
  // broker's order.
  std::vector<std::string> retained(const std::string& filter, const BrokerUser& user) const;

  const BrokerTls* tls() const { return tls_ ? &*tls_ : nullptr; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::optional<BrokerTls> tls_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

// mosquitto_sub -v on filter as user, from when it has subscribed on.
class BrokerSubscriber {
 public:
  BrokerSubscriber(const MosquittoBroker& broker, const std::string& filter,
                   const BrokerUser& user);
  std::vector<std::string> lines() const;
  // Waits until some line is exactly line.
  bool wait_for(const std::string& line, std::chrono::milliseconds timeout) const;
  // Waits until there are at least n lines.
  bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  std::string out_;
  std::unique_ptr<ChildProcess> process_;
};

// Why a broker cannot be run for a test here (a program it needs that is
// not installed), or "" when it can.
std::string broker_programs_missing();

// A broker's certificate made with openssl in dir, for subject_alt_name
// ("IP:127.0.0.1", "DNS:broker.example"), signed by the CA ca (ca.pem and
// ca.key in dir, made on first use); ca_file is that CA's certificate.
// nullopt when openssl failed.
std::optional<BrokerTls> make_certificate(const TempDir& dir, const std::string& ca,
                                          const std::string& name,
                                          const std::string& subject_alt_name);

// A TCP socket bound to a port of 127.0.0.1 that the system handed out,
// not yet listening; that port in port.
int loopback_socket(int& port);

// The --mqtt-auth-file of user ("user:password", owner-only) in dir, as
// auth-NAME; its path.
std::string write_auth_file(const std::string& dir, const BrokerUser& user);

// A headless nodewatch (binary) publishing the board of nodes nodes in dir
// to broker as name (--mqtt, --board-name), logged in as user.
std::unique_ptr<ChildProcess> start_publisher(const std::string& binary,
                                              const MosquittoBroker& broker,
                                              const std::string& name, const BrokerUser& user,
                                              const std::string& dir, int nodes,
                                              const std::string& stderr_path = "/dev/null");

// A board of nodes nodes, all ready, on the files of a Files (BoardFiles),
// published by a headless nodewatch (binary) to broker as name, logged in
// as user; what it writes on standard error in stderr.txt beside.
template <class Files>
struct PublishedBoard {
  Files files;
  std::unique_ptr<ChildProcess> process;

  PublishedBoard(const std::string& binary, const MosquittoBroker& broker, const std::string& name,
                 const BrokerUser& user, int nodes) {
    for (int node = 1; node <= nodes; ++node) files.set(node, 'r');
    process = start_publisher(binary, broker, name, user, files.path(), nodes,
                              files.path() + "/stderr.txt");
  }
};

// A free TCP port on 127.0.0.1, as the system hands one out.
int free_port();

// mosquitto_sub's arguments and environment for user on broker (its
// options file written into dir).
std::vector<std::string> subscriber_args(const MosquittoBroker& broker, const BrokerUser& user,
                                         const TempDir& dir, std::vector<std::string>& env);
