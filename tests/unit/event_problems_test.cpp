// What went wrong while reporting, told on standard error: a lasting problem
// once, with the times it came told at the end, however its numbers change;
// the hook's failures each; and what each output lost.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/event_setup.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Standard error into a file while it lives; what came, once it is done.
class CapturedStderr {
 public:
  explicit CapturedStderr(std::string path) : path_(std::move(path)) {
    saved_ = dup(STDERR_FILENO);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~CapturedStderr() { done(); }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;
  std::string done() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    return read_file(path_);
  }

 private:
  std::string path_;
  int saved_ = -1;
};

TEST(EventProblems, ALastingProblemIsToldOnceAndCounted) {
  struct Case {
    const char* name;
    bool at_once;  // headless: told as they come
  };
  for (const Case c : {Case{"headless", true}, Case{"the monitor, at its end", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string told;
    {
      CapturedStderr err(dir / "stderr");
      EventProblems problems(c.at_once);
      // A status file that cannot be written, every pass of 50 minutes,
      // each time with other numbers; then another problem.
      for (int pass = 0; pass < 1500; ++pass)
        problems.add("wrote only " + std::to_string(pass % 300) + " of 291 bytes to callers.log");
      problems.add(std::string("cannot write to the events file e.jsonl: No space left on device"));
      problems.tell_each({"the event command 'x' (logon) exited with status 3"});
      OutputsCounts counts;
      counts.events = OutputCounts{4, 1};
      problems.tell(counts);
      told = err.done();
    }
    EXPECT_EQ(
        told,
        "nodewatch: wrote only 0 of 291 bytes to callers.log\n"
        "nodewatch: cannot write to the events file e.jsonl: No space left on device\n" +
            std::string(c.at_once ? "nodewatch: the event command 'x' (logon) exited "
                                    "with status 3\n"
                                  : "") +
            "nodewatch: that came 1500 times in all: wrote only 0 of 291 bytes to "
            "callers.log\n" +
            (c.at_once ? "" : "nodewatch: the event command 'x' (logon) exited with status 3\n") +
            "nodewatch: 4 lines never reached the events file\n");
  }
}

// A problem that comes back after a quiet spell without it (a disk filled,
// was cleared, and filled again) is told again, with how often it came;
// one that keeps coming is not, however long it lasts.
TEST(EventProblems, AProblemBackAfterAQuietSpellIsToldAgain) {
  TempDir dir;
  EventProblems::Clock::time_point now{};
  std::string told;
  {
    CapturedStderr err(dir / "stderr");
    EventProblems problems(true, [&now] { return now; });
    const std::string full = "cannot write to the events file e.jsonl: No space left on device";
    for (int pass = 0; pass < 1000; ++pass, now += 2s) problems.add(full);
    now += EventProblems::quiet_spell;
    problems.add(full);
    now += EventProblems::quiet_spell - 1s;
    problems.add(full);
    told = err.done();
  }
  EXPECT_EQ(told,
            "nodewatch: cannot write to the events file e.jsonl: No space left on device\n"
            "nodewatch: cannot write to the events file e.jsonl: No space left on device "
            "(again: 1000 times before)\n");
}

}  // namespace
