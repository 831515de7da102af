/*
 * Runs mosquitto, its client tools and openssl as child processes, so that tests talk to a real
 * broker. The MosquittoBroker constructor only picks the port and writes the password, ACL and
 * configuration files; start() launches the process on them, and because they stay as they are,
 * kill() or stop() followed by start() gives the same broker again. Subscribers share no memory
 * with the test: mosquitto_sub writes to a file, which is read again at each look. Waiting is done
 * by polling every 20 ms against a steady clock.
 */
#include "tests/support/mosquitto_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

// Text after the last newline is left out, so a line still being written to a log is not returned
// half done: "a 1\nb" gives only "a 1".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// A bare TCP connect, closed at once: it needs no login and no TLS handshake, so it serves for
// both kinds of listener. On loopback a port nobody listens on refuses immediately.
bool listens(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

}  // namespace

std::string write_auth_file(const std::string& dir, const BrokerUser& user) {
  const std::string path = dir + "/auth-" + user.name;
  write_file(path, user.name + ":" + user.password + "\n");
  chmod(path.c_str(), 0600);
  return path;
}

// Returns without waiting for the program to reach the broker, so a test has to wait for the
// messages it expects.
std::unique_ptr<ChildProcess> start_publisher(const std::string& binary,
                                              const MosquittoBroker& broker,
                                              const std::string& name, const BrokerUser& user,
                                              const std::string& dir, int nodes,
                                              const std::string& stderr_path) {
  return std::make_unique<ChildProcess>(
      ChildOptions{{binary, "--headless", "--mqtt=" + broker.url(), "--board-name=" + name,
                    "--mqtt-auth-file=" + write_auth_file(dir, user), std::to_string(nodes)},
                   test_environment(),
                   dir,
                   "/dev/null",
                   stderr_path});
}

std::string broker_programs_missing() {
  // Looks in fixed directories, not in PATH, as the sbin ones are often not in an ordinary user's
  // PATH. Only the first program not found is named.
  for (const char* program : {"mosquitto", "mosquitto_passwd", "mosquitto_sub", "openssl"}) {
    bool found = false;
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"})
      found = found || access((std::string(dir) + program).c_str(), X_OK) == 0;
    if (!found)
      return std::string(program) +
             " is not installed (Debian's mosquitto, mosquitto-clients and openssl; "
             "scripts/ensure-deps test installs them)";
  }
  return "";
}

std::optional<BrokerTls> make_certificate(const TempDir& dir, const std::string& ca,
                                          const std::string& name,
                                          const std::string& subject_alt_name) {
  // Incremented before use, so the first certificate gets serial 2, the next 3: certificates
  // signed by one CA in this process have different serials.
  static int serial = 1;
  // openssl runs with dir as its working directory, which is why the file names below can be
  // relative.
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    ChildProcess openssl({args, test_environment(), dir.path(), "/dev/null", dir / "openssl.err"});
    return openssl.wait_exit(std::chrono::seconds(30)) == 0;
  };
  // Elliptic-curve keys: made at once, where RSA ones take a while.
  const std::vector<std::string> new_key = {"-newkey", "ec", "-pkeyopt",
                                            "ec_paramgen_curve:prime256v1", "-nodes"};
  const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // An existing CA certificate is used again, so that several certificates made in one dir with
  // the same ca are trusted through one ca_file.
  if (access((dir / (ca + ".pem")).c_str(), R_OK) != 0 &&
      !run(with(with({"req", "-x509"}, new_key),
                {"-keyout", ca + ".key", "-out", ca + ".pem", "-days", "2", "-subj", "/CN=" + ca})))
    return std::nullopt;
  // The alternative names go in at signing, through -extfile; the request itself carries only the
  // common name.
  dir.write(name + ".ext", "subjectAltName=" + subject_alt_name + "\n");
  if (!run(with(with({"req"}, new_key),
                {"-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name})) ||
      !run({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
            "-set_serial", std::to_string(++serial), "-days", "2", "-extfile", name + ".ext",
            "-out", name + ".pem"}))
    return std::nullopt;
  return BrokerTls{dir / (ca + ".pem"), dir / (name + ".pem"), dir / (name + ".key")};
}

// The port in a is left 0, which asks the system for any free one; getsockname then reads back
// which it gave. The caller owns the descriptor.
int loopback_socket(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  port = ntohs(a.sin_port);
  return fd;
}

// The socket never listened or connected, so closing it leaves no connection lingering on the port
// and a broker can bind it at once.
int free_port() {
  int port = 0;
  close(loopback_socket(port));
  return port;
}

MosquittoBroker::MosquittoBroker(std::vector<BrokerUser> users, std::optional<BrokerTls> tls,
                                 bool persistent)
    : tls_(std::move(tls)), port_(free_port()) {
  // An ACL's topic lines belong to the user line above them: user "a" with password "p" and the
  // line "topic read x" gives "a:p" in passwd, and "user a" then "topic read x" in acl.
  std::string passwords, acl;
  for (const BrokerUser& u : users) {
    passwords += u.name + ":" + u.password + "\n";
    acl += "user " + u.name + "\n";
    for (const std::string& line : u.acl) acl += line + "\n";
  }
  dir_.write("passwd", passwords);
  dir_.write("acl", acl);
  chmod((dir_ / "passwd").c_str(), 0600);
  chmod((dir_ / "acl").c_str(), 0600);
  // Hashes the passwords in place.
  ChildProcess hash({{"mosquitto_passwd", "-U", dir_ / "passwd"}, test_environment()});
  hash.wait_exit(std::chrono::seconds(10));
  std::string conf = "listener " + std::to_string(port_) + " 127.0.0.1\n" +
                     "allow_anonymous false\n" +
                     (persistent ? "persistence true\npersistence_location " + dir_.path() + "/\n"
                                 : "persistence false\n") +
                     "password_file " + (dir_ / "passwd") + "\nacl_file " + (dir_ / "acl") + "\n";
  // These options apply to the listener defined before them, so they must come after the listener
  // line.
  if (tls_)
    conf += "cafile " + tls_->ca_file + "\ncertfile " + tls_->cert_file + "\nkeyfile " +
            tls_->key_file + "\n";
  // Run as root, mosquitto would become the user mosquitto, who cannot read
  // the test's private directory.
  if (geteuid() == 0) conf += "user root\n";
  dir_.write("mosquitto.conf", conf);
}

// Runs before the members are destroyed, so the broker has been killed by the time dir_, which
// holds its files, goes.
MosquittoBroker::~MosquittoBroker() { kill(); }

std::string MosquittoBroker::url(const std::string& path, const std::string& host) const {
  return std::string(tls_ ? "mqtts://" : "mqtt://") + host + ":" + std::to_string(port_) +
         (path.empty() ? "" : "/" + path);
}

bool MosquittoBroker::start() {
  // An earlier broker would still hold the port.
  kill();
  process_ =
      std::make_unique<ChildProcess>(ChildOptions{{"mosquitto", "-c", dir_ / "mosquitto.conf"},
                                                  test_environment(),
                                                  dir_.path(),
                                                  dir_ / "broker.log",
                                                  dir_ / "broker.log"});
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    // A broker that exits, over a bad configuration say, ends the wait at once instead of after
    // ten seconds; broker.log then tells why.
    if (!process_->running()) return false;
    if (listens(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Does nothing when no broker was started. SIGKILL leaves no time to save, so a persistent broker
// comes back with only what it had already written to disk.
void MosquittoBroker::kill() {
  if (!process_) return;
  process_->signal(SIGKILL);
  process_->wait_exit(std::chrono::seconds(10));
  process_.reset();
}

void MosquittoBroker::stop() {
  if (!process_) return;
  process_->signal(SIGTERM);
  process_->wait_exit(std::chrono::seconds(10));
  process_.reset();
}

// Args and env must be used together: mosquitto_sub finds the options file, which holds the login,
// through XDG_CONFIG_HOME.
std::vector<std::string> subscriber_args(const MosquittoBroker& broker, const BrokerUser& user,
                                         const TempDir& dir, std::vector<std::string>& env) {
  dir.write("mosquitto_sub", "-u " + user.name + "\n-P " + user.password + "\n");
  chmod((dir / "mosquitto_sub").c_str(), 0600);
  env = test_environment({"XDG_CONFIG_HOME=" + dir.path()});
  std::vector<std::string> args = {
      "mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-v"};
  // The test's own look need not check the broker's name: that is what is
  // tested of nodewatch.
  if (broker.tls()) args.insert(args.end(), {"--cafile", broker.tls()->ca_file, "--insecure"});
  return args;
}

std::vector<std::string> MosquittoBroker::retained(const std::string& filter,
                                                   const BrokerUser& user) const {
  // A directory of its own keeps this options file apart from the one that BrokerSubscriber writes
  // in the broker's directory.
  TempDir dir;
  std::vector<std::string> env;
  std::vector<std::string> args = subscriber_args(*this, user, dir, env);
  // -W 1 ends mosquitto_sub after a second, since it would otherwise wait for more; each call
  // therefore takes about that long. The exit status is not looked at, and no match gives an empty
  // list.
  args.insert(args.end(), {"--retained-only", "-W", "1", "-t", filter});
  ChildProcess sub({args, env, dir.path(), dir / "out", dir / "err"});
  sub.wait_exit(std::chrono::seconds(10));
  return split_lines(read_file(dir / "out"));
}

// The number from free_port() only makes the file name differ between subscribers; nothing listens
// on it.
BrokerSubscriber::BrokerSubscriber(const MosquittoBroker& broker, const std::string& filter,
                                   const BrokerUser& user)
    : out_(broker.dir() / ("sub-" + std::to_string(free_port()))) {
  std::vector<std::string> env;
  std::vector<std::string> args = subscriber_args(broker, user, broker.dir(), env);
  // -d tells when the subscription is taken, on standard output.
  // Its own lines are not flushed as they come unless its output is line
  // buffered.
  args.insert(args.begin(), {"stdbuf", "-oL"});
  args.insert(args.end(), {"-d", "-t", filter});
  const std::string err = out_ + ".err";
  // Makes the file exist before the loop below first reads it, however late the child starts.
  write_file(out_, "");
  process_ =
      std::make_unique<ChildProcess>(ChildOptions{args, env, broker.dir().path(), out_, err});
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Once SUBACK shows, what is published next reaches this subscriber. When the ten seconds run
  // out the constructor still returns normally, and the test notices by its own waits failing.
  while (std::chrono::steady_clock::now() < give_up &&
         read_file(out_).find("SUBACK") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Reads the whole log anew, so the result runs from the subscription on. The filter goes by how a
// line begins, so a topic used in a test must not start with either prefix.
std::vector<std::string> BrokerSubscriber::lines() const {
  std::vector<std::string> kept;
  // -d writes its own lines to standard output too.
  for (std::string& line : split_lines(read_file(out_)))
    if (line.rfind("Client ", 0) != 0 && line.rfind("Subscribed (mid", 0) != 0)
      kept.push_back(std::move(line));
  return kept;
}

// Lines that came before the call count too. The log is looked at before the clock, so a timeout
// of zero still gives one look.
bool BrokerSubscriber::wait_for(const std::string& line, std::chrono::milliseconds timeout) const {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const std::string& l : lines())
      if (l == line) return true;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// n is the total since the subscription, not the number of new lines; equal lines count
// separately.
bool BrokerSubscriber::wait_for_count(std::size_t n, std::chrono::milliseconds timeout) const {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (lines().size() < n) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
