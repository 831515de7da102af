/*
 * Gets the broker login from an owner-only file or from two environment values, giving nullopt
 * when there is none to use and a reason in why when that is a mistake.
 */
#include "broker/broker_credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Enough for any user name and password a broker takes.
constexpr std::size_t longest_auth_file = 4096;

}  // namespace

std::optional<BrokerCredentials> read_auth_file(const std::string& path, std::string& why) {
  // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO, which the S_ISREG
  // test then turns away.
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot open the broker's auth file " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::string text;
  // Asking the open descriptor, not the path, makes the type and mode those of the very file that
  // is read.
  bool readable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (readable && (st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH)) != 0) {
    close(fd);
    why = "the broker's auth file " + path +
          " may be read or changed by users other than its owner: chmod 600 it";
    return std::nullopt;
  }
  if (readable) {
    char buffer[longest_auth_file];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    readable = got >= 0;
    if (readable) text.assign(buffer, static_cast<std::size_t>(got));
  }
  // close may change errno, so the value is kept for the message.
  const int read_errno = errno;
  close(fd);
  if (!readable) {
    why = "cannot read the broker's auth file " + path +
          (S_ISREG(st.st_mode) ? std::string(": ") + std::strerror(read_errno)
                               : std::string(": not a regular file"));
    return std::nullopt;
  }
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  // The first colon divides the line: "bob:a:b" gives user bob and password "a:b", "bob:" gives an
  // empty password, and ":x" is refused.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) {
    why = "the broker's auth file " + path + " holds no line 'user:password'";
    return std::nullopt;
  }
  return BrokerCredentials{text.substr(0, colon), text.substr(colon + 1)};
}

std::optional<BrokerCredentials> credentials_from_environment(const char* user,
                                                              const char* password,
                                                              std::string& why) {
  if (!user || !*user) {
    if (password) why = "NODEWATCH_MQTT_PASSWORD is set without NODEWATCH_MQTT_USERNAME";
    return std::nullopt;
  }
  BrokerCredentials credentials{user, std::nullopt};
  // An unset password stays nullopt, while one set to nothing becomes an empty string.
  if (password) credentials.password = password;
  return credentials;
}
