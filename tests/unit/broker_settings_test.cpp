// What --mqtt is told where the broker is and who to log in as: the address,
// the auth file (with its mode check) and the environment, and the options
// that need --mqtt.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "broker/broker_credentials.h"
#include "broker/broker_url.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(BrokerUrl, TakesTheFormsASysopWritesAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<BrokerUrl> url;
    std::string why;
  };
  const Case cases[] = {
      {"mqtt://broker.lan", BrokerUrl{false, "broker.lan", 1883, ""}, ""},
      {"mqtts://broker.lan", BrokerUrl{true, "broker.lan", 8883, ""}, ""},
      {"mqtt://127.0.0.1:1884/bbs/kelvaret", BrokerUrl{false, "127.0.0.1", 1884, "bbs/kelvaret"},
       ""},
      {"mqtts://[::1]:8884/x", BrokerUrl{true, "::1", 8884, "x"}, ""},
      {"http://broker.lan", std::nullopt,
       "the broker's address starts with mqtt:// or mqtts://, not 'http://broker.lan'"},
      {"mqtt://", std::nullopt, "the broker's address names no host: 'mqtt://'"},
      {"mqtt://broker.lan:", std::nullopt,
       "the broker's address has an empty port: 'mqtt://broker.lan:'"},
      {"mqtt://broker.lan:65536", std::nullopt, "the broker's port is 1 to 65535, not '65536'"},
      {"mqtt://broker.lan:18x3", std::nullopt, "the broker's port is 1 to 65535, not '18x3'"},
      {"mqtt://sysop:secret@broker.lan", std::nullopt,
       "the broker's address holds a user name or password, which anyone can read on the "
       "command line: put them in --mqtt-auth-file or NODEWATCH_MQTT_USERNAME and "
       "NODEWATCH_MQTT_PASSWORD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const std::optional<BrokerUrl> url = parse_broker_url(c.text, why);
    ASSERT_EQ(url.has_value(), c.url.has_value()) << why;
    if (url) {
      EXPECT_EQ(url->tls, c.url->tls);
      EXPECT_EQ(url->host, c.url->host);
      EXPECT_EQ(url->port, c.url->port);
      EXPECT_EQ(url->path, c.url->path);
    }
    EXPECT_EQ(why, c.why);
  }
  for (const auto& [prefix, ok] :
       {std::pair{"nodewatch/kelvaret", true}, std::pair{"bbs", true}, std::pair{"", false},
        std::pair{"a//b", false}, std::pair{"a/", false}, std::pair{"a/+/b", false},
        std::pair{"a/#", false}, std::pair{"a\x1b", false}}) {
    SCOPED_TRACE(prefix);
    EXPECT_EQ(publishable_prefix(prefix), ok);
  }
}

TEST(BrokerCredentials, TheAuthFileIsReadOnlyWhenOnlyItsOwnerMayReadIt) {
  struct Case {
    const char* name;
    std::string contents;
    mode_t mode;
    std::optional<std::string> user, password;
    std::string why;  // after the file's path
  };
  const std::string no_line = " holds no line 'user:password'";
  const std::string others = " may be read or changed by users other than its owner: chmod 600 it";
  const Case cases[] = {
      {"a line", "sysop:pa55\n", 0600, "sysop", "pa55", ""},
      {"owner read only, CR LF, a ':' in the password", "sysop:a:b\r\nignored\n", 0400, "sysop",
       "a:b", ""},
      {"an empty password", "sysop:", 0600, "sysop", "", ""},
      {"readable by its group", "sysop:pa55\n", 0640, std::nullopt, std::nullopt, others},
      {"readable by all", "sysop:pa55\n", 0644, std::nullopt, std::nullopt, others},
      {"writable by others", "sysop:pa55\n", 0602, std::nullopt, std::nullopt, others},
      {"no colon", "sysop\n", 0600, std::nullopt, std::nullopt, no_line},
      {"no user", ":pa55\n", 0600, std::nullopt, std::nullopt, no_line},
      {"empty", "", 0600, std::nullopt, std::nullopt, no_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("auth", c.contents);
    chmod((dir / "auth").c_str(), c.mode);
    std::string why;
    const std::optional<BrokerCredentials> got = read_auth_file(dir / "auth", why);
    EXPECT_EQ(got ? std::optional(got->username) : std::nullopt, c.user);
    EXPECT_EQ(got ? got->password : std::nullopt, c.password);
    EXPECT_EQ(why, c.why.empty() ? "" : "the broker's auth file " + (dir / "auth") + c.why);
  }
  TempDir dir;
  std::string why;
  EXPECT_FALSE(read_auth_file(dir / "missing", why));
  EXPECT_EQ(why, "cannot open the broker's auth file " + (dir / "missing") +
                     ": No such file or directory");
  EXPECT_FALSE(read_auth_file(dir.path(), why));
  EXPECT_EQ(why, "cannot read the broker's auth file " + dir.path() + ": not a regular file");
}

TEST(BrokerCredentials, FromTheEnvironment) {
  std::string why;
  const auto got = credentials_from_environment("sysop", "pa55", why);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->username, "sysop");
  EXPECT_EQ(got->password, "pa55");
  EXPECT_EQ(why, "");
  EXPECT_EQ(credentials_from_environment("sysop", nullptr, why)->password, std::nullopt);
  EXPECT_FALSE(credentials_from_environment(nullptr, nullptr, why));
  EXPECT_EQ(why, "");
  EXPECT_FALSE(credentials_from_environment(nullptr, "pa55", why));
  EXPECT_EQ(why, "NODEWATCH_MQTT_PASSWORD is set without NODEWATCH_MQTT_USERNAME");
}

TEST(BrokerCommandLine, TheBrokersOptionsNeedMqttAndAUsableValue) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  const Case cases[] = {
      {{"--mqtt=mqtt://b", "--mqtt-discovery", "--board-name=kelvaret", "2"}, true},
      {{"--headless", "--mqtt=mqtt://b", "2"}, true},
      {{"--mqtt=mqtts://b", "--mqtt-cafile=ca.pem", "2"}, true},
      {{"--mqtt=mqtt://b", "--mqtt-cafile=ca.pem", "2"}, false},
      {{"--mqtt-discovery", "2"}, false},
      {{"--mqtt-auth-file=auth", "2"}, false},
      {{"--board-name=kelvaret", "2"}, false},
      {{"--metrics-file=m.prom", "--board-name=kelvaret", "2"}, true},
      {{"--mqtt=mqtt://b", "--board-name=a/b", "2"}, false},
      {{"--mqtt=mqtt://b", "--board-name=", "2"}, false},
      {{"--mqtt=mqtt://u:p@b", "2"}, false},
      // The remote view shares the connection's options, and reads no board.
      {{"--remote=mqtt://b"}, true},
      {{"--remote=mqtts://b/nodewatch/+", "--mqtt-cafile=ca.pem", "--mqtt-auth-file=auth"}, true},
      {{"--remote=mqtt://b", "--remote-board=alpha", "--remote-board=beta"}, true},
      {{"--headless", "--remote=mqtt://b", "--log=callers.log"}, true},
      {{"--remote=mqtt://b/acme/#"}, false},
      {{"--remote=mqtt://b/acme//x"}, false},
      {{"--remote=mqtt://b/nodewatch/alpha", "--remote-board=beta"}, false},
      {{"--remote-board=alpha"}, false},
      {{"--remote=mqtt://b", "--remote-board=a/b"}, false},
      {{"--remote=mqtt://b", "--mqtt-cafile=ca.pem"}, false},
      {{"--remote=mqtt://b", "2"}, false},
      {{"--remote=mqtt://b", "--mqtt=mqtt://b"}, false},
      {{"--remote=mqtt://b", "--board-name=kelvaret"}, false},
      {{"--remote=mqtt://b", "--check"}, false},
      {{"--remote=mqtt://b", "--board=synchronet:/sbbs"}, false},
      {{"--remote=mqtt://b", "--door-file=door32.sys"}, false},
      {{"--remote=mqtt://b", "--poll"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "nodewatch");
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    CommandLine line;
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_command_line(static_cast<int>(args.size()), argv.data(), line), c.ok);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.empty(), c.ok) << err;
  }
}

}  // namespace
