// The broker's libraries (libmosquitto, and OpenSSL's libssl and libcrypto)
// are loaded only by --mqtt and --remote: a run without either maps none of
// them, as /proc/PID/maps tells, and --mqtt against a real mosquitto loads
// them and publishes. A libmosquitto.so.1 that cannot be used, found first
// through the loader's own LD_LIBRARY_PATH, is told by name with its Debian
// package, and the run ends as for any other setup error.
//
// Not tested: a system with no libmosquitto.so.1 at all, which the loader
// would only show by hiding the system's own library directories.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/board.h"
#include "tests/support/child_process.h"
#include "tests/support/mosquitto_broker.h"

namespace {

const BrokerUser board_user{"board", "s3cret", {"topic readwrite nodewatch/#"}};
const BrokerUser home_user{"home", "h0me", {"topic read #"}};

const char* const broker_libraries[] = {"libmosquitto.so", "libssl.so", "libcrypto.so"};

// The broker's libraries among those pid has mapped.
std::vector<std::string> broker_libraries_mapped(pid_t pid) {
  const std::string maps = read_file("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> mapped;
  for (const char* library : broker_libraries)
    if (maps.find(library) != std::string::npos) mapped.push_back(library);
  return mapped;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(BrokerLibrary, WithoutMqttOrRemoteNoneOfThemIsMapped) {
  E2eBoard board;
  board.copy_art();
  board.set(1, 'r');
  board.set(2, 'r');
  const std::string status = board.dir / "status.json", log = board.dir / "callers.log";
  const std::string written_once = "\"running\":true";
  // Headless, as a service runs.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--log=" + log}}) {
    SCOPED_TRACE(options.empty() ? "headless" : "headless with --log");
    std::remove(status.c_str());
    std::vector<std::string> argv = {NODEWATCH_BINARY, "--headless", "--status-file=" + status};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("2");
    ChildProcess run({argv, test_environment(), board.path(), "/dev/null", board.dir / "err"});
    ASSERT_TRUE(wait_until(
        [&] { return read_file(status).find(written_once) != std::string::npos; }, passes(2)))
        << read_file(board.dir / "err");
    EXPECT_EQ(broker_libraries_mapped(run.pid()), std::vector<std::string>{});
  }
  // The monitor on a terminal.
  std::unique_ptr<PtySession> monitor =
      board.start({"--log=" + log, "--status-file=" + status, "2"});
  ASSERT_TRUE(wait_for_spinner_turns(*monitor, 1)) << board.diagnostics(*monitor);
  EXPECT_EQ(broker_libraries_mapped(monitor->pid()), std::vector<std::string>{});
}

TEST(BrokerLibrary, MqttLoadsThemAndPublishes) {
  if (const std::string missing = broker_programs_missing(); !missing.empty())
    GTEST_SKIP() << missing;
  E2eBoard board;
  board.set(1, 'r');
  board.set(2, 'r');
  MosquittoBroker broker({board_user, home_user});
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  BrokerSubscriber all(broker, "nodewatch/#", home_user);
  board.dir.write("auth", board_user.name + ":" + board_user.password + "\n");
  chmod((board.dir / "auth").c_str(), 0600);
  ChildProcess publishing(
      {{NODEWATCH_BINARY, "--headless", "--mqtt=" + broker.url(), "--board-name=kelvaret",
        "--mqtt-auth-file=" + (board.dir / "auth"), "2"},
       test_environment(),
       board.path(),
       "/dev/null",
       board.dir / "err"});
  ASSERT_TRUE(all.wait_for("nodewatch/kelvaret/status online", passes(2)))
      << read_file(board.dir / "err");
  EXPECT_EQ(broker_libraries_mapped(publishing.pid()),
            (std::vector<std::string>{"libmosquitto.so", "libssl.so", "libcrypto.so"}));
}

TEST(BrokerLibrary, OneThatCannotBeUsedIsToldByNameAndTheRunEnds) {
  struct Case {
    const char* name;
    std::string library;  // what is found as libmosquitto.so.1: a file's text, or a library
    bool is_text;
    std::string told;
  };
  const Case cases[] = {
      {"no library at all", "not a shared object\n", true,
       "--mqtt and --remote need libmosquitto.so.1 (Debian package libmosquitto1), which cannot "
       "be loaded: "},
      {"libmosquitto 1.6", OLD_MOSQUITTO, false,
       "libmosquitto.so.1 is libmosquitto 1.6.9; --mqtt and --remote need 2.0 or a later 2.x "
       "(Debian package libmosquitto1)"},
      {"a library without the calls", BARE_MOSQUITTO, false,
       "libmosquitto.so.1 has no mosquitto_lib_init; --mqtt and --remote need libmosquitto.so.1 "
       "of the Debian package libmosquitto1"},
  };
  // Nothing listens there: the library is looked at before any connection.
  const std::string url = "mqtt://127.0.0.1:9";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard board;
    board.set(1, 'r');
    TempDir libraries;
    const std::string stand_in = libraries / "libmosquitto.so.1";
    if (c.is_text)
      libraries.write("libmosquitto.so.1", c.library);
    else
      ASSERT_EQ(symlink(c.library.c_str(), stand_in.c_str()), 0);
    const std::vector<std::string> env = test_environment({"LD_LIBRARY_PATH=" + libraries.path()});
    const std::vector<std::vector<std::string>> setups = {
        {NODEWATCH_BINARY, "--headless", "--mqtt=" + url, "1"},
        {NODEWATCH_BINARY, "--headless", "--remote=" + url,
         "--status-file=" + (board.dir / "status.json")},
    };
    for (const std::vector<std::string>& argv : setups) {
      SCOPED_TRACE(argv[2]);
      const std::string err_file = board.dir / (argv[2].substr(2, 6) + ".err");
      ChildProcess run({argv, env, board.path(), "/dev/null", err_file});
      EXPECT_EQ(run.wait_exit(10s), 1);
      const std::string err = read_file(err_file);
      EXPECT_EQ(err.rfind("nodewatch: " + c.told, 0), 0u) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line
    }
    ChildProcess check({{NODEWATCH_BINARY, "--check", "--mqtt=" + url, "1"},
                        env,
                        board.path(),
                        board.dir / "out",
                        "/dev/null"});
    EXPECT_EQ(check.wait_exit(10s), 1);
    const std::string out = read_file(board.dir / "out");
    EXPECT_NE(out.find("  reached    no\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nwarning: " + c.told), std::string::npos) << out;
  }
}

}  // namespace
