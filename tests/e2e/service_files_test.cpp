// What runs nodewatch as a service, as it is installed: the systemd unit
// written for an install prefix and checked by systemd's own verifier, and
// the logrotate snippet run by logrotate itself, on a headless nodewatch.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/board.h"

namespace {

const std::string unit_source = std::string(SOURCE_DIR) + "/contrib/systemd/nodewatch.service.in";
const std::string unit_script = std::string(SOURCE_DIR) + "/cmake/service_unit.cmake";
const std::string logrotate_snippet = std::string(SOURCE_DIR) + "/contrib/logrotate/nodewatch";

struct Ran {
  int status;
  std::string output;  // standard output and error together
};

// Runs a shell command line made of our own temporary paths only.
Ran run(const std::string& command) {
  Ran r{-1, {}};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

bool have(const char* program) {
  return run(std::string("command -v ") + program + " >/dev/null").status == 0;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The unit as make install writes it for a prefix in dir, with the program
// and the manual page there, as systemd-analyze wants the ExecStart= and the
// Documentation= to exist.
std::string installed_unit(const TempDir& dir) {
  dir.mkdir("bin");
  std::filesystem::copy_file(NODEWATCH_BINARY, dir / "bin/nodewatch");
  std::filesystem::create_directories(dir / "share/man/man1");
  std::filesystem::copy_file(MAN_PAGE, dir / "share/man/man1/nodewatch.1");
  const Ran made =
      run("cmake -DPREFIX=" + dir.path() + " -DBINDIR=bin -DDATADIR=share -DSOURCE=" + unit_source +
          " -DOUTPUT=" + (dir / "nodewatch.service") + " -P " + unit_script);
  EXPECT_EQ(made.status, 0) << made.output;
  return read_file(dir / "nodewatch.service");
}

// systemd's verifier on a user unit, in a runtime directory of its own.
Ran verify_user_unit(const TempDir& dir, const std::string& unit) {
  std::filesystem::create_directories(dir / "runtime");
  std::filesystem::create_directories(dir / "check");
  dir.write("check/nodewatch.service", unit);
  return run("XDG_RUNTIME_DIR=" + (dir / "runtime") + " HOME=" + dir.path() +
             " MANPATH=" + (dir / "share/man") + " systemd-analyze verify --user " +
             (dir / "check/nodewatch.service"));
}

// The unit starts the program of the prefix it was installed for, and
// systemd takes it as it is and with the alternative ExecStart= in place of
// the first, as its comment says.
TEST(ServiceFiles, TheUnitIsWrittenForItsPrefixAndSystemdTakesIt) {
  TempDir dir;
  const std::string unit = installed_unit(dir);
  EXPECT_NE(unit.find("\nExecStart=" + (dir / "bin/nodewatch") + " --headless"), std::string::npos)
      << unit;
  EXPECT_NE(unit.find("--on-event=" + (dir / "share/nodewatch/hooks/ntfy")), std::string::npos);
  EXPECT_EQ(unit.find('@'), std::string::npos) << "a placeholder left in:\n" << unit;
  if (!have("systemd-analyze")) GTEST_SKIP() << "no systemd-analyze here";
  struct Case {
    const char* name;
    std::string unit;
  };
  // The alternative uncommented and the first line commented out.
  const std::size_t first = unit.find("\nExecStart=");
  const std::size_t second = unit.find("\n#ExecStart=");
  ASSERT_LT(first, second) << unit;
  std::string alternative = unit;
  alternative.erase(second + 1, 1);
  alternative.insert(first + 1, "#");
  const Case cases[] = {{"as installed", unit}, {"the alternative instead", alternative}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream lines(c.unit);
    int starts = 0;
    for (std::string line; std::getline(lines, line);) starts += line.starts_with("ExecStart=");
    EXPECT_EQ(starts, 1);
    const Ran v = verify_user_unit(dir, c.unit);
    EXPECT_EQ(v.status, 0) << v.output;
    EXPECT_EQ(v.output, "");
  }
}

// The statuses the unit does not restart are those of a configuration that
// cannot work, so a missing sysop.cfg fails once instead of every 5 s.
TEST(ServiceFiles, TheUnitDoesNotRestartAConfigurationThatCannotWork) {
  TempDir dir;
  const std::string unit = installed_unit(dir);
  const std::string key = "\nRestartPreventExitStatus=";
  const std::size_t at = unit.find(key);
  ASSERT_NE(at, std::string::npos) << unit;
  std::istringstream listed(
      unit.substr(at + key.size(), unit.find('\n', at + 1) - at - key.size()));
  std::vector<int> kept;
  for (int status; listed >> status;) kept.push_back(status);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool config;
  };
  const Case cases[] = {
      {"no sysop.cfg", {"--headless", "--events=events.jsonl", "1"}, false},
      {"an events file that cannot be opened", {"--headless", "--events=no/such/dir/e", "1"}, true},
      {"an option it does not take", {"--headless", "--frobnicate", "1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eBoard b;
    if (!c.config) b.dir.remove("sysop.cfg");
    PtySession s(b.options(c.args));
    const int status = s.wait_exit(5s);
    EXPECT_NE(status, 0);
    EXPECT_NE(std::find(kept.begin(), kept.end(), status), kept.end())
        << "status " << status << " would be restarted forever";
  }
}

// The snippet as shipped, on our own files: logrotate reads it without a
// complaint, and a reload that fails (there is no such user service here) is
// reported by logrotate, not hidden.
TEST(ServiceFiles, TheLogrotateSnippetParsesAndAFailedReloadShows) {
  if (!have("logrotate")) GTEST_SKIP() << "no logrotate here";
  TempDir dir;
  const std::string snippet =
      replaced(read_file(logrotate_snippet), "/home/sysop/nodewatch/", dir.path() + "/");
  dir.write("logrotate.conf", snippet);
  dir.write("events.jsonl", "{\"event\":\"start\"}\n");
  const std::string logrotate = "logrotate -s " + (dir / "state") + " ";
  const Ran dry = run(logrotate + "-d " + (dir / "logrotate.conf"));
  EXPECT_EQ(dry.status, 0) << dry.output;
  EXPECT_EQ(dry.output.find("error"), std::string::npos) << dry.output;

  const Ran real = run(logrotate + "-f " + (dir / "logrotate.conf"));
  EXPECT_NE(real.status, 0) << "a failed reload passed as success:\n" << real.output;
  EXPECT_NE(real.output.find("postrotate"), std::string::npos) << real.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "events.jsonl.1"));
}

// A real rotation of a running headless nodewatch, the reload as its SIGHUP:
// the lines before it are in the moved file, those after it in a new one of
// the old name, and none is lost.
TEST(ServiceFiles, ARotationWithTheSnippetLosesNoEvent) {
  if (!have("logrotate")) GTEST_SKIP() << "no logrotate here";
  E2eBoard b;
  b.set(1, 'b');
  b.door_file(1, door("JOHN", "SMITH", "PERTH, WA", "100", "45"));
  const std::string events = b.dir / "events.jsonl";
  const std::string log = b.dir / "callers.log";
  PtySession s(b.options({"--headless", "--events=" + events, "--log=" + log, "1"}));
  ASSERT_TRUE(
      s.wait_until([&] { return read_file(events).find("logon") != std::string::npos; }, passes(1)))
      << read_file(b.dir / "stderr.txt");

  std::string snippet =
      replaced(read_file(logrotate_snippet), "/home/sysop/nodewatch/", b.dir.path() + "/");
  snippet = replaced(snippet, "systemctl --user -M sysop@ reload nodewatch",
                     "kill -HUP " + std::to_string(s.pid()));
  b.dir.write("logrotate.conf", snippet);
  const Ran rotated =
      run("logrotate -f -s " + (b.dir / "state") + " " + (b.dir / "logrotate.conf"));
  ASSERT_EQ(rotated.status, 0) << rotated.output;
  const std::string before = read_file(events + ".1");
  EXPECT_NE(before.find("\"start\""), std::string::npos) << before;
  EXPECT_NE(before.find("logon"), std::string::npos) << before;

  // The caller logs off: the logoff and the state change go to the new
  // file, and the finished session to the new caller log.
  b.set(1, 'r');
  ASSERT_TRUE(s.wait_until([&] { return read_file(events).find("logoff") != std::string::npos; },
                           passes(2)))
      << "events.jsonl:\n"
      << read_file(events) << "events.jsonl.1:\n"
      << read_file(events + ".1");
  EXPECT_EQ(read_file(events).find("logon"), std::string::npos);
  EXPECT_EQ(read_file(events + ".1").find("logoff"), std::string::npos);
  EXPECT_NE(read_file(log).find("JOHN"), std::string::npos);
  s.signal(SIGTERM);
  EXPECT_EQ(s.wait_exit(5s), 0) << read_file(b.dir / "stderr.txt");
}

}  // namespace
