// The example hooks of contrib/hooks, each run by the hook runner as
// --on-event runs it, against a stand-in: a listener on 127.0.0.1 for the
// ones that post with curl, a sendmail of our own on PATH for the mail.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "outputs/hook_runner.h"
#include "tests/e2e/board.h"
#include "tests/support/child_process.h"
#include "tests/support/http_listener.h"

namespace {

const std::string hooks = std::string(SOURCE_DIR) + "/contrib/hooks/";
constexpr std::int64_t christmas_evening = 1798229643;  // 2026-12-25T20:14:03Z

Event start_event(int nodes) {
  Event e;
  e.kind = EventKind::start;
  e.time = christmas_evening;
  e.nodes = nodes;
  return e;
}

Event state_event(int node, NodeState state, NodeState previous) {
  Event e;
  e.kind = EventKind::state;
  e.time = christmas_evening;
  e.node = node;
  e.state = state;
  e.previous = previous;
  return e;
}

Event logon_event(int node, CallerRecord who) {
  Event e;
  e.kind = EventKind::logon;
  e.time = christmas_evening;
  e.node = node;
  e.session = Session{node, std::move(who), christmas_evening, true};
  return e;
}

Event logoff_event(int node, CallerRecord who) {
  Event e = logon_event(node, std::move(who));
  e.kind = EventKind::logoff;
  e.session->since -= 1260;
  e.until = e.time;
  e.reason = EndReason::ready;
  return e;
}

CallerRecord john() { return {"JOHN", "SMITH", "PERTH, WA", 100, 45}; }
// What a caller could type as a name: shell code, a file for curl to read,
// quotes and a mention for a chat, and bytes of the PC's character set.
CallerRecord hostile() {
  return {"@/etc/passwd", "$(touch pwned)`touch pwned`;\"'\\ @everyone", "K\x94LN\x1b[2J", 1, 2};
}

// A directory of stand-ins for the commands a hook calls, ahead of the
// system's on PATH.
class FakeCommands {
 public:
  void add(const std::string& name, const std::string& script) const {
    const std::string path = dir.path() + "/" + name;
    write_file(path, "#!/bin/sh\n" + script);
    chmod(path.c_str(), 0755);
  }
  std::string path_variable() const {
    return "PATH=" + dir.path() + ":" +
           std::filesystem::path(NODEWATCH_BINARY).parent_path().string() + ":/usr/bin:/bin";
  }
  TempDir dir;
};

// Runs the hook for each event in turn, in dir, with the settings given,
// until all have run; fails the test when one says anything on stderr.
void run_hook(const std::string& hook, const std::vector<Event>& events,
              std::vector<std::string> environment, const std::string& dir) {
  TempDir out;
  const int output = open((out / "output").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  HookSettings s;
  s.command = "cd '" + dir + "' && exec '" + hooks + hook + "'";
  s.environment = std::move(environment);
  s.environment.push_back("TZ=UTC0");
  s.environment.push_back("HOME=" + out.path());
  s.output_fd = output;
  HookRunner runner(s);
  for (const Event& e : events) runner.add(e);
  EXPECT_TRUE(runner.finish(20s).empty());
  EXPECT_TRUE(runner.idle());
  close(output);
  EXPECT_EQ(read_file(out / "output"), "") << hook;
}

TEST(ContribHooks, NtfyPostsEachLogonAsItsBody) {
  HttpListener ntfy;
  FakeCommands path;
  TempDir dir;
  run_hook("ntfy",
           {start_event(2), state_event(1, NodeState::in_use, NodeState::ready),
            logon_event(1, john()), logoff_event(1, john()), logon_event(2, hostile())},
           {path.path_variable(), "NTFY_URL=" + ntfy.url("/bbs-calls")}, dir.path());
  const std::vector<HttpRequest> got = ntfy.wait_for(2);
  ASSERT_EQ(got.size(), 2u);
  for (const HttpRequest& r : got) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/bbs-calls");
    EXPECT_EQ(r.headers.at("title"), "nodewatch");
  }
  EXPECT_EQ(got[0].body, "JOHN SMITH from PERTH, WA is on node 1");
  EXPECT_EQ(
      got[1].body,
      "@/etc/passwd $(touch pwned)`touch pwned`;\"'\\ @everyone from K\xc3\xb6LN\xe2\x86\x90[2J "
      "is on node 2");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(ContribHooks, DiscordPostsLogonsAndLogoffsBuiltByJq) {
  HttpListener discord;
  FakeCommands path;
  TempDir dir;
  run_hook("discord",
           {start_event(2), state_event(1, NodeState::in_use, NodeState::ready),
            logon_event(1, john()), logoff_event(1, john()), logon_event(2, hostile())},
           {path.path_variable(), "DISCORD_WEBHOOK_URL=" + discord.url("/api/webhooks/1/t")},
           dir.path());
  const std::vector<HttpRequest> got = discord.wait_for(3);
  ASSERT_EQ(got.size(), 3u);
  for (const HttpRequest& r : got) {
    EXPECT_EQ(r.target, "/api/webhooks/1/t");
    EXPECT_EQ(r.headers.at("content-type"), "application/json");
  }
  EXPECT_EQ(
      got[0].body,
      R"({"content":"Node 1: JOHN SMITH of PERTH, WA logged on","allowed_mentions":{"parse":[]}})"
      "\n");
  EXPECT_EQ(got[1].body, R"({"content":"Node 1: JOHN SMITH of PERTH, WA logged off after 21 min",)"
                         R"("allowed_mentions":{"parse":[]}})"
                         "\n");
  EXPECT_EQ(got[2].body,
            R"({"content":"Node 2: @/etc/passwd $(touch pwned)`touch pwned`;\"'\\ @everyone of )"
            "K\xc3\xb6LN\\u001b[2J logged on\","
            R"("allowed_mentions":{"parse":[]}})"
            "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

// Each call of the stand-in: its arguments, one a line.
std::vector<std::string> calls_in(const std::string& log) {
  std::vector<std::string> calls;
  std::string text = read_file(log), call;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    if (line == "--end--") {
      calls.push_back(call);
      call.clear();
    } else {
      call += (call.empty() ? "" : " | ") + line;
    }
  }
  return calls;
}

// Records its arguments, one a line, and standard input, after a line of
// its own.
std::string recording(const std::string& log) {
  return "{ for a; do printf '%s\\n' \"$a\"; done; echo --end--; } >> '" + log + "'\n" +
         "cat >> '" + log + ".in'\n";
}

// The MQTT hook only points to --mqtt now: it publishes nothing, and says
// so, failing, so that a sysop who still runs it finds out.
TEST(ContribHooks, MqttPointsToTheMqttOption) {
  FakeCommands path;
  const std::string log = path.dir / "published";
  path.add("mosquitto_pub", recording(log));
  TempDir dir;
  ChildProcess hook({{hooks + "mqtt"},
                     {path.path_variable(), "NODEWATCH_EVENT=state", "NODEWATCH_NODE=1"},
                     dir.path(),
                     "/dev/null",
                     dir / "err"});
  EXPECT_EQ(hook.wait_exit(10s), 1);
  EXPECT_EQ(read_file(dir / "err"),
            "contrib/hooks/mqtt is replaced by nodewatch --mqtt=URL (see docs/fleet.md); nothing "
            "was published\n");
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST(ContribHooks, MailTellsTheSysopOfEachLogon) {
  FakeCommands path;
  const std::string log = path.dir / "sent";
  path.add("sendmail", recording(log));
  TempDir dir;
  run_hook(
      "mail",
      {start_event(2), logon_event(1, john()), logoff_event(1, john()), logon_event(2, hostile())},
      {path.path_variable(), "SYSOP_MAIL=sysop@bbs.example"}, dir.path());
  EXPECT_EQ(calls_in(log), (std::vector<std::string>{"-i | -- | sysop@bbs.example",
                                                     "-i | -- | sysop@bbs.example"}));
  const std::string head =
      "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
      "Content-Transfer-Encoding: 8bit\n\n";
  EXPECT_EQ(read_file(log + ".in"),
            "To: sysop@bbs.example\nSubject: nodewatch: a caller on node 1\n" + head +
                "JOHN SMITH from PERTH, WA logged on to node 1 at 2026-12-25T20:14:03+00:00,\n"
                "with security level 100 and 45 minutes left.\n"
                "To: sysop@bbs.example\nSubject: nodewatch: a caller on node 2\n" +
                head +
                "@/etc/passwd $(touch pwned)`touch pwned`;\"'\\ @everyone from "
                "K\xc3\xb6LN\xe2\x86\x90[2J logged on to node 2 at 2026-12-25T20:14:03+00:00,\n"
                "with security level 1 and 2 minutes left.\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

}  // namespace
