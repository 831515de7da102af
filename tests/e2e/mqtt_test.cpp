// --mqtt against a real mosquitto started for each test on a free port of
// 127.0.0.1, with a password file and an ACL: the retained states and the
// events in order, the topics' prefix, the last will, a broker that is down
// or restarted, the refusals, the logins --check tries, the monitor on a
// terminal, and TLS with certificates made by openssl.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/board.h"
#include "tests/support/child_process.h"
#include "tests/support/mosquitto_broker.h"

namespace {

// The second grant is there because the discovery configs go to homeassistant/..., outside the
// board's own prefix. A topic outside both trees needs another user, as the prefix test does for
// bbs/main.
const BrokerUser board_user{
    "board", "s3cret", {"topic readwrite nodewatch/#", "topic readwrite homeassistant/#"}};
// Every subscriber and retained-message query here logs in as this user, so each broker must be
// given it beside the publishing user. With "topic read #" it sees whatever was published,
// wherever it landed, and so can also prove that nothing was.
const BrokerUser home_user{"home", "h0me", {"topic read #"}};
// Logs in, but may publish only elsewhere.
const BrokerUser stranger{"stranger", "str4nger", {"topic readwrite elsewhere/#"}};

// Has to agree with --board-name=kelvaret in publishing_options: the topics are nodewatch/ plus
// that name. Changing one without the other makes the waits below run out.
const std::string prefix = "nodewatch/kelvaret";

// Each test runs its own broker.
class Mqtt : public testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so a machine without the broker programs
  // reports these tests as skipped, with the reason, instead of failed.
  void SetUp() override {
    if (const std::string missing = broker_programs_missing(); !missing.empty())
      GTEST_SKIP() << missing;
  }
};

// --mqtt to broker as user (its auth file written in board), as kelvaret.
std::vector<std::string> publishing_options(const E2eBoard& board, const MosquittoBroker& broker,
                                            const BrokerUser& user) {
  // One line, name:password. A later call for the same board overwrites the file, so a board
  // serves one login at a time.
  board.dir.write("auth", user.name + ":" + user.password + "\n");
  // The file holds a password, so its mode is set outright to owner-only instead of being left to
  // the umask.
  chmod((board.dir / "auth").c_str(), 0600);
  // The address carries no path here, so the topics' prefix comes from --board-name. A test of the
  // other prefixes has to build its own arguments.
  return {"--mqtt=" + broker.url(), "--board-name=kelvaret",
          "--mqtt-auth-file=" + (board.dir / "auth")};
}

// A headless nodewatch publishing to broker as user, on board's two nodes.
struct Publisher {
  // Path of the file that takes the child's stderr. It lies in the board's directory, so the board
  // must outlive the Publisher: declare the board first, as the tests do.
  std::string err;
  std::unique_ptr<ChildProcess> process;

  // Starts the program at once, so anything that must be in place for its first pass, such as
  // semaphores or a subscriber, has to be set up before this object is made.
  Publisher(const E2eBoard& board, const MosquittoBroker& broker, const BrokerUser& user,
            std::vector<std::string> more = {})
      : err(board.dir / "stderr.txt") {
    std::vector<std::string> argv = {NODEWATCH_BINARY, "--headless"};
    const std::vector<std::string> options = publishing_options(board, broker, user);
    argv.insert(argv.end(), options.begin(), options.end());
    // The extra options go in before the closing positional "2", so callers pass options alone and
    // never the node count.
    argv.insert(argv.end(), more.begin(), more.end());
    argv.push_back("2");
    process = std::make_unique<ChildProcess>(
        ChildOptions{argv, test_environment(), board.path(), "/dev/null", err});
  }

  // Looks through the whole file on each try, so a message written before the call counts too. The
  // text is looked for before the clock, which means at least one look even with a zero timeout.
  // False means time ran out.
  bool wait_for_stderr(const std::string& text, std::chrono::milliseconds timeout) const {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (read_file(err).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
};

// An event line's kind and node, "logon 1 JOHN" and so on, for the lines on
// the event topic.
std::vector<std::string> events_seen(const std::vector<std::string>& lines) {
  // The patterns pick single fields out of the JSON, so the order of its keys does not matter: the
  // result is always kind, node, state, first name, with absent ones left out. A logon of JOHN on
  // node 1 gives "logon 1 JOHN"; a start, which has no node, gives just "start". The node pattern
  // takes one digit and the name pattern capitals only, which suits the nodes and callers used
  // here.
  static const std::regex kind(R"re("event":"([a-z]+)")re");
  static const std::regex node(R"re("node":(\d))re");
  static const std::regex state(R"re("state":"([a-z -]+)")re");
  static const std::regex first(R"re("first_name":"([A-Z]+)")re");
  std::vector<std::string> seen;
  for (const std::string& line : lines) {
    // A line is the topic, a space and the payload. The space in the compared text ends the topic,
    // so status, node and discovery lines are passed over and only events are counted.
    if (line.rfind(prefix + "/event ", 0) != 0) continue;
    std::smatch m;
    // An event line without a readable kind becomes "?" instead of being dropped, so it still
    // shows up as a difference in the compared lists.
    std::string text = std::regex_search(line, m, kind) ? m[1].str() : "?";
    if (std::regex_search(line, m, node)) text += " " + m[1].str();
    if (std::regex_search(line, m, state)) text += " " + m[1].str();
    if (std::regex_search(line, m, first)) text += " " + m[1].str();
    seen.push_back(text);
  }
  return seen;
}

// Compares whole lines, topic and payload together; part of a line is no match.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The full line for a node with nobody on it: caller, since and seen_start are all null. It is
// compared character for character, so the order of the keys counts. node_line(2, "ready") begins
// nodewatch/kelvaret/node/2 {"node":2,"state":"ready","caller":null.
std::string node_line(int node, const std::string& state) {
  return prefix + "/node/" + std::to_string(node) + " {\"node\":" + std::to_string(node) +
         ",\"state\":\"" + state + "\",\"caller\":null,\"since\":null,\"seen_start\":null}";
}

// The subscriber to "#" joins before the program starts, so its lines hold the whole run from the
// start event to the stop event. The retained messages are asked for separately, since they show
// only the latest value of each topic.
TEST_F(Mqtt, PublishesEachNodeRetainedAndTheEventsInOrder) {
  MosquittoBroker broker({board_user, home_user});
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  BrokerSubscriber all(broker, "#", home_user);
  E2eBoard board;
  board.set(1, 'r');
  board.set(2, 'r');
  Publisher nodewatch(board, broker, board_user, {"--mqtt-discovery"});
  ASSERT_TRUE(all.wait_for(prefix + "/status online", passes(2)));
  // Waits for the starting states before anything changes. They produce no event of their own, as
  // the expected list shows, so a change made too early could pass for a starting state and its
  // events would be missing.
  ASSERT_TRUE(all.wait_for(node_line(2, "ready"), passes(1)));

  // The door file is written before the node turns busy, so the caller's details are already there
  // when the change is noticed.
  board.door_file(1, door("JOHN", "SMITH", "PERTH, WA", "100", "45"));
  board.set(1, 'b');
  // Reads the retained message afresh on each call. The compared text stops at "since": because
  // the time after it differs from run to run. The door file's "100" and "45" are expected as bare
  // numbers.
  const auto logged_on = [&] {
    for (const std::string& line : broker.retained(prefix + "/node/1", home_user))
      if (line.find(R"("state":"in use","caller":{"first_name":"JOHN","last_name":"SMITH",)"
                    R"("location":"PERTH, WA","security_level":100,"minutes_left":45},"since":)") !=
          std::string::npos)
        return true;
    return false;
  };
  const auto give_up = std::chrono::steady_clock::now() + passes(2);
  while (!logged_on() && std::chrono::steady_clock::now() < give_up) {
  }
  EXPECT_TRUE(logged_on()) << "retained now: "
                           << testing::PrintToString(broker.retained("#", home_user));
  board.set(1, 'r');
  const auto give_up_ready = std::chrono::steady_clock::now() + passes(2);
  // Five events are due before the stop: start, state in use, logon, logoff, state ready.
  // Signalling earlier could end the run before the last two were seen. A shortfall is not
  // reported here but by the comparison of the lists below.
  while (events_seen(all.lines()).size() < 5 && std::chrono::steady_clock::now() < give_up_ready)
    std::this_thread::sleep_for(20ms);
  nodewatch.process->signal(SIGTERM);
  EXPECT_EQ(nodewatch.process->wait_exit(10s), 0);
  // The lines are compared only after offline has arrived, so that the closing messages are in
  // them.
  ASSERT_TRUE(all.wait_for(prefix + "/status offline", 5s));

  EXPECT_EQ(events_seen(all.lines()),
            (std::vector<std::string>{"start", "state 1 in use", "logon 1 JOHN", "logoff 1 JOHN",
                                      "state 1 ready", "stop"}))
      << testing::PrintToString(all.lines());
  // Asked for after the program has exited: the node states must stay with the broker, while
  // status tells readers that nobody is updating them.
  const std::vector<std::string> retained = broker.retained("#", home_user);
  EXPECT_TRUE(contains(retained, prefix + "/status offline"));
  EXPECT_TRUE(contains(retained, node_line(1, "ready")));
  EXPECT_TRUE(contains(retained, node_line(2, "ready")));
  // Home Assistant's device and a sensor per node, available while online.
  for (const int node : {1, 2}) {
    SCOPED_TRACE(node);
    // The space at the end closes the topic, so the prefix comparison below matches this config
    // topic and no longer one.
    const std::string topic =
        "homeassistant/sensor/nodewatch_kelvaret/node" + std::to_string(node) + "/config ";
    const auto config = std::find_if(retained.begin(), retained.end(),
                                     [&](const std::string& l) { return l.rfind(topic, 0) == 0; });
    ASSERT_NE(config, retained.end());
    // The parts without a variable are wrapped in std::string because a braced list in a range-for
    // needs elements of one type, and the concatenated parts are std::string already.
    for (const std::string& part :
         {R"("state_topic":")" + prefix + "/node/" + std::to_string(node) + "\"",
          std::string(R"("value_template":"{{ value_json.state }}")"),
          R"("availability_topic":")" + prefix + "/status\"",
          std::string(R"("device":{"identifiers":["nodewatch_kelvaret"],"name":"kelvaret")")})
      EXPECT_NE(config->find(part), std::string::npos) << part << "\n" << *config;
  }
  EXPECT_EQ(read_file(nodewatch.err), "");
}

TEST_F(Mqtt, TheLastWillSaysOfflineWhenTheMonitorIsKilled) {
  MosquittoBroker broker({board_user, home_user});
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  BrokerSubscriber status(broker, prefix + "/status", home_user);
  E2eBoard board;
  board.set(1, 'r');
  Publisher nodewatch(board, broker, board_user);
  ASSERT_TRUE(status.wait_for(prefix + "/status online", passes(2)));
  // SIGKILL cannot be caught, so the program has no chance to send anything. The offline that
  // follows must come from the broker, which publishes the will when the connection breaks without
  // a goodbye.
  nodewatch.process->signal(SIGKILL);
  ASSERT_TRUE(status.wait_for(prefix + "/status offline", 10s));
  // The will has to be retained as well, replacing the online before it; otherwise someone
  // subscribing later would still be told online.
  EXPECT_EQ(broker.retained(prefix + "/status", home_user),
            (std::vector<std::string>{prefix + "/status offline"}));
}

// Waits until the retained message of topic is one that holds part.
std::string wait_retained(const MosquittoBroker& broker, const std::string& topic,
                          const std::string& part, std::chrono::milliseconds timeout) {
  // On a timeout this returns the last message seen, or "" if there was none, so the caller must
  // still compare the result, and a failed comparison shows what was there instead. Only the first
  // line is looked at, so topic should name one topic and not a wildcard.
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::vector<std::string> now = broker.retained(topic, home_user);
    if (!now.empty() && now.front().find(part) != std::string::npos) return now.front();
    if (std::chrono::steady_clock::now() >= give_up) return now.empty() ? "" : now.front();
    std::this_thread::sleep_for(100ms);
  }
}

// The topics' prefix: nodewatch/ and the host name when no --board-name
// names the board, the address's path when it has one.
TEST_F(Mqtt, ThePrefixIsTheHostNameOrTheAddresssPath) {
  // board_user may write only below nodewatch/ and homeassistant/, which would refuse the second
  // case's bbs/main.
  const BrokerUser anywhere{"anywhere", "4nywhere", {"topic readwrite #"}};
  MosquittoBroker broker({anywhere, home_user});
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  char host[256] = {};
  // The length passed is one short of the zeroed buffer, so the name ends in a NUL even if it is
  // cut off.
  gethostname(host, sizeof host - 1);
  struct Case {
    const char* name;
    std::string url;
    std::string prefix;
  };
  // The expected prefixes differ, so although both cases share one broker, messages retained from
  // the first cannot satisfy the second.
  const Case cases[] = {
      {"no --board-name", broker.url(), std::string("nodewatch/") + host},
      {"a path in the address", broker.url("bbs/main"), "bbs/main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard board;
    board.set(1, 'r');
    board.dir.write("auth", anywhere.name + ":" + anywhere.password + "\n");
    chmod((board.dir / "auth").c_str(), 0600);
    // The arguments are spelled out because publishing_options would add --board-name, and the
    // first case depends on its absence.
    ChildProcess nodewatch({{NODEWATCH_BINARY, "--headless", "--mqtt=" + c.url,
                             "--mqtt-auth-file=" + (board.dir / "auth"), "1"},
                            test_environment(),
                            board.path(),
                            "/dev/null",
                            board.dir / "err"});
    EXPECT_EQ(wait_retained(broker, c.prefix + "/node/1", R"("state":"ready")", passes(2)),
              c.prefix + "/node/1 " +
                  R"({"node":1,"state":"ready","caller":null,"since":null,)"
                  R"("seen_start":null})");
    nodewatch.signal(SIGTERM);
    EXPECT_EQ(nodewatch.wait_exit(10s), 0) << read_file(board.dir / "err");
    EXPECT_EQ(broker.retained(c.prefix + "/status", home_user),
              std::vector<std::string>{c.prefix + "/status offline"});
  }
}

// The monitor on a terminal publishes as the headless run does, and says
// offline when quit; --public keeps the caller's level and time left off
// the broker.
TEST_F(Mqtt, TheMonitorOnATerminalPublishesAndPublicLeavesTheCallersLevelOut) {
  MosquittoBroker broker({board_user, home_user});
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  BrokerSubscriber status(broker, prefix + "/status", home_user);
  E2eBoard board;
  // The caller is on before the program starts, so the details must be published from the first
  // look at the board and not only on a change.
  board.door_file(1, door("JOHN", "SMITH", "PERTH, WA", "100", "45"));
  board.set(1, 'b');
  board.set(2, 'r');
  std::vector<std::string> args = publishing_options(board, broker, board_user);
  args.insert(args.end(), {"--public", "2"});
  PtySession s(board.options(args));
  EXPECT_TRUE(wait_for_label(s, 1, " IN USE ")) << board.diagnostics(s);
  const std::string node =
      wait_retained(broker, prefix + "/node/1", R"("first_name":"JOHN")", passes(2));
  // Here the caller object closes right after location. In the headless test without --public,
  // security_level and minutes_left follow at that point.
  EXPECT_NE(node.find(R"("state":"in use","caller":{"first_name":"JOHN","last_name":"SMITH",)"
                      R"("location":"PERTH, WA"},"since":)"),
            std::string::npos)
      << node;
  EXPECT_EQ(node.find("security_level"), std::string::npos) << node;
  EXPECT_EQ(node.find("minutes_left"), std::string::npos) << node;
  EXPECT_TRUE(status.wait_for(prefix + "/status online", 1s));
  // q brings up the confirmation and y answers it. This is an orderly exit, with status 0, and has
  // to leave offline behind just as SIGTERM does.
  s.send("qy");
  EXPECT_EQ(s.wait_exit(passes(1)), 0);
  EXPECT_TRUE(status.wait_for(prefix + "/status offline", 5s));
  EXPECT_EQ(read_file(board.dir / "stderr.txt"), "");
}

// mqtts:// with --mqtt-cafile: the broker's certificate must be signed by
// that CA and made out to the host of the address; a refusal says which,
// and the monitor goes on.
TEST_F(Mqtt, TlsTakesOnlyACertificateOfTheCaMadeOutToTheHost) {
  TempDir certificates;
  struct Case {
    const char* name;
    std::string ca, subject_alt_name;
    std::string told;  // "" for a login taken
  };
  // The first case is right in both respects and each of the others spoils one: the name, then the
  // signer. The last expected text stops after "refused: ", leaving the detail that follows
  // unchecked.
  const Case cases[] = {
      {"signed by the CA, made out to 127.0.0.1", "ca", "IP:127.0.0.1", ""},
      {"made out to another host", "ca", "DNS:broker.example",
       "its certificate is not made out to 127.0.0.1; trying again"},
      {"signed by another CA", "other-ca", "IP:127.0.0.1", "its certificate was refused: "},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter names the certificates broker1, broker2 and so on, so those of different cases
    // stay apart in the shared directory.
    const std::optional<BrokerTls> tls =
        make_certificate(certificates, c.ca, "broker" + std::to_string(++made), c.subject_alt_name);
    ASSERT_TRUE(tls) << read_file(certificates / "openssl.err");
    MosquittoBroker broker({board_user, home_user}, tls);
    ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
    E2eBoard board;
    board.set(1, 'r');
    // ca.pem is the trusted CA in every case, whichever one signed the broker's certificate; that
    // is what makes the other-ca case a refusal.
    Publisher nodewatch(board, broker, board_user, {"--mqtt-cafile=" + (certificates / "ca.pem")});
    if (c.told.empty()) {
      EXPECT_EQ(wait_retained(broker, prefix + "/status", "online", passes(2)),
                prefix + "/status online");
      EXPECT_EQ(wait_retained(broker, prefix + "/node/1", "ready", passes(1)),
                node_line(1, "ready"));
    } else {
      EXPECT_TRUE(nodewatch.wait_for_stderr(
          "nodewatch: cannot reach the broker " + broker.url() + ": " + c.told, passes(2)))
          << read_file(nodewatch.err);
      EXPECT_TRUE(nodewatch.process->running());
      // A refused certificate must stop the connection before anything is published, so not even a
      // status may be retained.
      EXPECT_EQ(broker.retained("#", home_user), std::vector<std::string>{});
    }
    nodewatch.process->signal(SIGTERM);
    EXPECT_EQ(nodewatch.process->wait_exit(10s), 0);
  }
}

// A subscriber that keeps its session while away, so that it is sent what
// came meanwhile: it sees every event, whenever the monitor got through.
struct KeptSession {
  // Held by reference: the broker must outlive this object, though it may be stopped and started
  // between calls to collect.
  const MosquittoBroker& broker;
  TempDir dir;

  // A count of 0 only makes the subscription and leaves; a later call with a count fetches that
  // many events, including those that came in between. It may return fewer if they do not arrive
  // within 20 seconds, so callers compare the list.
  std::vector<std::string> collect(std::size_t count) {
    std::vector<std::string> env;
    std::vector<std::string> args = subscriber_args(broker, home_user, dir, env);
    // -c with a fixed -i makes the broker keep the session under that id, and -q 1 is needed
    // because messages of QoS 0 are not normally queued for a client that is away. Another id on a
    // later call would start an empty session.
    args.insert(args.end(), {"-c", "-i", "kept-session", "-q", "1", "-t", prefix + "/event"});
    if (count == 0)
      args.push_back("-E");  // once subscribed
    else
      args.insert(args.end(), {"-C", std::to_string(count), "-W", "20"});
    // Otherwise a subscriber that failed to start could leave the previous call's lines to be read
    // again.
    std::filesystem::remove(dir / "out");
    ChildProcess sub({args, env, dir.path(), dir / "out", dir / "err"});
    // Longer than the subscriber's own limit of 20 seconds, so it normally ends by itself and its
    // output is complete.
    sub.wait_exit(30s);
    std::vector<std::string> lines;
    const std::string text = read_file(dir / "out");
    // Takes only lines closed by a newline; an unfinished piece at the end is left out.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
  }
};

// Cuts from the key to the first closing brace, inclusive, which works as long as the mqtt object
// holds no nested object. Without the key the result is "", which a polling caller takes as not
// there yet.
std::string status_file_mqtt(const std::string& path) {
  const std::string text = read_file(path);
  const std::size_t at = text.find("\"mqtt\":");
  return at == std::string::npos ? "" : text.substr(at, text.find('}', at) - at + 1);
}

TEST_F(Mqtt, NoEventIsLostWhileTheBrokerIsDownAndTheStatesAreSentAgain) {
  MosquittoBroker broker({board_user, home_user}, {}, true);
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  KeptSession kept{broker, {}};
  kept.collect(0);  // the session made, then kept by the broker, on disk too
  broker.stop();

  // Down at start: the events wait, and the status file says so.
  E2eBoard board;
  board.set(1, 'r');
  board.set(2, 'r');
  const std::string status = board.dir / "status.json";
  Publisher nodewatch(board, broker, board_user, {"--status-file=" + status});
  // Compares the whole mqtt object, so connected, queued and dropped must all be right in the same
  // reading. The file is read once more after the loop, and that reading decides.
  const auto status_says = [&](const std::string& text, std::chrono::milliseconds timeout) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (status_file_mqtt(status) != text && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(20ms);
    return status_file_mqtt(status) == text;
  };
  // The one queued message is the start event. Both nodes' states are pending as well but are not
  // counted. Waiting here also makes sure the program has started before node 1 changes.
  ASSERT_TRUE(status_says(R"("mqtt":{"connected":false,"queued":1,"dropped":0})", passes(1)))
      << status_file_mqtt(status);
  board.door_file(1, door("JOHN", "SMITH", "PERTH, WA", "100", "45"));
  board.set(1, 'b');
  // Three now: start, state 1 in use and logon 1 JOHN, the same three that are collected once the
  // broker is up.
  EXPECT_TRUE(status_says(R"("mqtt":{"connected":false,"queued":3,"dropped":0})", passes(2)))
      << status_file_mqtt(status);
  EXPECT_TRUE(nodewatch.wait_for_stderr(
      "cannot reach the broker " + broker.url() + ": Connection refused; trying again", 1s))
      << read_file(nodewatch.err);

  // The program was given the address while the broker was down, so the broker has to come back on
  // the same port.
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  EXPECT_EQ(events_seen(kept.collect(3)),
            (std::vector<std::string>{"start", "state 1 in use", "logon 1 JOHN"}));
  // The queue must be empty before the broker is killed, or the count of 2 expected below would
  // include leftovers from the first outage.
  EXPECT_TRUE(status_says(R"("mqtt":{"connected":true,"queued":0,"dropped":0})", passes(2)));

  // Gone mid-run, with its retained messages: they come back with it, and
  // so does what happened meanwhile.
  broker.kill();
  board.set(1, 'r');
  EXPECT_TRUE(status_says(R"("mqtt":{"connected":false,"queued":2,"dropped":0})", passes(2)));
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  // The kept session hands over only what is new: the logoff and the ready state that were queued
  // during the second outage, without the three events collected before.
  EXPECT_EQ(events_seen(kept.collect(2)),
            (std::vector<std::string>{"logoff 1 JOHN", "state 1 ready"}));
  const std::vector<std::string> retained = broker.retained(prefix + "/#", home_user);
  EXPECT_TRUE(contains(retained, prefix + "/status online"));
  EXPECT_TRUE(contains(retained, node_line(1, "ready")));
  // Node 2 did not change during the outage, so finding it here shows that all the states are sent
  // again on reconnecting, not just the changed ones.
  EXPECT_TRUE(contains(retained, node_line(2, "ready")));
  EXPECT_TRUE(nodewatch.process->running());
}

TEST_F(Mqtt, ARefusalIsToldClearlyAndTheMonitorGoesOn) {
  struct Case {
    const char* name;
    BrokerUser as;
    std::string told;
  };
  // The two refusals come at different stages: the wrong password fails at the login, while
  // stranger logs in and is refused when it publishes, which is why that message names a topic.
  const Case cases[] = {
      {"a wrong password", {"board", "wrong", {}}, "refused the login: Not authorized"},
      {"an ACL that refuses the topics", stranger,
       "refused " + prefix + "/status: Not authorized (does its ACL let this user publish there?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MosquittoBroker broker({board_user, home_user, stranger});
    ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
    E2eBoard board;
    board.set(1, 'r');
    Publisher nodewatch(board, broker, c.as);
    EXPECT_TRUE(nodewatch.wait_for_stderr("nodewatch: the broker " + broker.url() + " " + c.told,
                                          passes(2)))
        << read_file(nodewatch.err);
    EXPECT_TRUE(nodewatch.process->running());
    nodewatch.process->signal(SIGTERM);
    EXPECT_EQ(nodewatch.process->wait_exit(10s), 0);
    EXPECT_EQ(broker.retained("#", home_user), std::vector<std::string>{});
  }
}

TEST_F(Mqtt, CheckTriesTheLoginAndTellsWhatTheRunningMonitorDropped) {
  MosquittoBroker broker({board_user, home_user});
  ASSERT_TRUE(broker.start()) << read_file(broker.dir() / "broker.log");
  struct Case {
    const char* name;
    BrokerUser as;
    std::string status_file;  // what a running monitor left
    // The expected exit status: 0 when there are no warnings, 1 when there is one. The dropped
    // events give 1 even though the login was taken.
    int status;
    std::string told;
    bool from_environment = false;  // else from an auth file
  };
  const std::string url = broker.url();
  const Case cases[] = {
      {"the login taken", board_user, "", 0,
       "  reached    yes, the login was taken\n\nNo warnings.\n"},
      {"a wrong password",
       {"board", "wrong", {}},
       "",
       1,
       "  reached    no\n\nwarning: the broker " + url + " refused the login: Not authorized\n"},
      {"events dropped", board_user,
       R"({"generated":"2026-12-26T04:00:00+00:00","running":true,"nodes":[],"calls_today":0,)"
       R"("recent":[],"mqtt":{"connected":false,"queued":10000,"dropped":42}})",
       1,
       "  reached    yes, the login was taken\n  running    not connected, 10000 queued, 42 "
       "dropped "
       "(the status file)\n\noutputs, as the status file BOARD/status.json tells\n  written       "
       "2026-12-26T04:00:00+00:00, the monitor "
       "running\n  no counts of the outputs in it (an earlier version's)\n"
       "\nwarning: the running monitor dropped 42 event(s) for the broker\n"},
      {"the login taken, from the environment", board_user, "", 0,
       "  reached    yes, the login was taken\n\nNo warnings.\n", true},
      {"a wrong password, from the environment",
       {"board", "wrong", {}},
       "",
       1,
       "  reached    no\n\nwarning: the broker " + url + " refused the login: Not authorized\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard board;
    board.set(1, 'r');
    std::vector<std::string> argv = {NODEWATCH_BINARY, "--check", "--mqtt=" + url};
    std::vector<std::string> env = test_environment();
    // The login is given in one way only, so the "from" part of the output shows which source was
    // really used.
    if (c.from_environment) {
      env.push_back("NODEWATCH_MQTT_USERNAME=" + c.as.name);
      env.push_back("NODEWATCH_MQTT_PASSWORD=" + c.as.password);
    } else {
      board.dir.write("auth", c.as.name + ":" + c.as.password + "\n");
      chmod((board.dir / "auth").c_str(), 0600);
      argv.push_back("--mqtt-auth-file=" + (board.dir / "auth"));
    }
    if (!c.status_file.empty()) {
      board.dir.write("status.json", c.status_file);
      argv.push_back("--status-file=" + (board.dir / "status.json"));
    }
    argv.push_back("1");
    ChildProcess check({argv, env, board.path(), board.dir / "out", "/dev/null"});
    EXPECT_EQ(check.wait_exit(10s), c.status);
    const std::string out = read_file(board.dir / "out");
    std::string told = c.told;  // BOARD: the board's directory
    if (const std::size_t at = told.find("BOARD/"); at != std::string::npos)
      told.replace(at, 5, board.path());
    // Stops after nodewatch/ because no --board-name is given, so the rest of the prefix depends
    // on the machine's host name.
    const std::string section = "\nmqtt\n  broker     " + url + "\n  topics     nodewatch/";
    EXPECT_NE(out.find(section), std::string::npos) << out;
    // The login line and the expected text are searched for as one string, so they must follow
    // each other directly, with no other line between them.
    EXPECT_NE(out.find("  login      as " + c.as.name + ", from " +
                       (c.from_environment ? "the environment" : board.dir / "auth") + "\n" + told),
              std::string::npos)
        << out;
  }
}

}  // namespace
