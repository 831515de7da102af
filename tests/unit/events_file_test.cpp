#include "outputs/events_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "sessions/json_text.h"
#include "tests/support/temp_dir.h"

namespace {

Event stop_at(std::int64_t time) {
  Event e;
  e.kind = EventKind::stop;
  e.time = time;
  return e;
}

std::string line_of(const Event& e) { return event_line(e) + "\n"; }

EventsFile opened(const std::string& path) {
  std::string why;
  std::optional<EventsFile> file = EventsFile::open(path, why);
  EXPECT_TRUE(file) << why;
  if (!file) std::abort();
  return std::move(*file);
}

void write(EventsFile& file, const Event& e) {
  std::string why;
  EXPECT_TRUE(file.write(e, why)) << why;
}

TEST(EventsFile, AppendsWholeLinesAndFollowsARotation) {
  TempDir dir;
  const std::string path = dir / "events.jsonl";
  dir.write("events.jsonl", "an earlier line\n");
  EventsFile file = opened(path);
  write(file, stop_at(1));
  write(file, stop_at(2));
  EXPECT_EQ(read_file(path), "an earlier line\n" + line_of(stop_at(1)) + line_of(stop_at(2)));

  // logrotate's copytruncate: the next line goes at the new end, with no
  // hole before it.
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  write(file, stop_at(3));
  EXPECT_EQ(read_file(path), line_of(stop_at(3)));

  // logrotate's move, then SIGHUP: the old file keeps what it had, the new
  // one is made and gets what follows.
  ASSERT_EQ(std::rename(path.c_str(), (dir / "events.jsonl.1").c_str()), 0);
  write(file, stop_at(4));
  std::string why;
  ASSERT_TRUE(file.reopen(why)) << why;
  write(file, stop_at(5));
  EXPECT_EQ(read_file(dir / "events.jsonl.1"), line_of(stop_at(3)) + line_of(stop_at(4)));
  EXPECT_EQ(read_file(path), line_of(stop_at(5)));
}

TEST(EventsFile, AFailedReopenKeepsTheFileItHas) {
  TempDir dir;
  dir.mkdir("logs");
  EventsFile file = opened(dir / "logs/events.jsonl");
  ASSERT_EQ(std::rename((dir / "logs").c_str(), (dir / "old").c_str()), 0);
  std::string why;
  EXPECT_FALSE(file.reopen(why));
  EXPECT_NE(why.find(dir / "logs/events.jsonl"), std::string::npos) << why;
  write(file, stop_at(1));
  EXPECT_EQ(read_file(dir / "old/events.jsonl"), line_of(stop_at(1)));
}

TEST(EventsFile, WhatCannotBeOpenedSaysWhyAtOnce) {
  TempDir dir;
  dir.mkdir("a directory");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"a directory", dir / "a directory"},
      {"a missing directory", dir / "missing/events.jsonl"},
      {"a FIFO nobody reads", dir / "fifo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(EventsFile::open(c.path, why));
    EXPECT_EQ(why.rfind("cannot open the events file " + c.path + ": ", 0), 0u) << why;
  }
}

TEST(EventsFile, AFifoWithAReaderGetsEveryLine) {
  TempDir dir;
  const std::string path = dir / "fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EventsFile file = opened(path);
  write(file, stop_at(1));
  char buffer[256];
  const ssize_t n = read(reader, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), line_of(stop_at(1)));
  close(reader);
}

}  // namespace

namespace {

// Everything a reader of fd gets until there is nothing more for now.
std::string drain(int fd) {
  std::string got;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

// A FIFO whose reader stops reading: no write waits for it. A reader that
// comes back gets every line whole and in order; one that never does costs
// at most the waiting limit, and every line it never got is counted.
TEST(EventsFile, AReaderThatStopsReadingNeverHoldsUpAWrite) {
  struct Case {
    const char* name;
    bool reads_again;
  };
  for (const Case c : {Case{"a reader that pauses", true}, Case{"one that never reads", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EventsFile file = opened(path);
    // Far more than the pipe holds (64 KiB), and for the reader that never
    // reads more than the waiting limit too.
    const int lines = c.reads_again ? 3000 : 40000;
    std::string want;
    for (int i = 0; i < lines; ++i) {
      write(file, stop_at(1798000000 + i));
      want += line_of(stop_at(1798000000 + i));
    }
    std::string got;
    if (c.reads_again) {
      std::string why;
      while (file.waiting_lines() > 0) {
        got += drain(reader);
        ASSERT_TRUE(file.flush(why)) << why;
      }
      got += drain(reader);
      EXPECT_EQ(got, want);
      EXPECT_EQ(file.counts(), (OutputCounts{0, 0}));
    } else {
      EXPECT_LE(file.waiting_lines() * line_of(stop_at(1)).size(), EventsFile::waiting_limit);
      file.finish(std::chrono::milliseconds(50));
      got = drain(reader);
      EXPECT_EQ(file.waiting_lines(), 0u);
      // What got there is whole lines, the first ones in order; the rest
      // are counted.
      ASSERT_EQ(want.compare(0, got.size(), got), 0);
      ASSERT_TRUE(got.empty() || got.back() == '\n');
      const auto arrived = static_cast<std::uint64_t>(std::count(got.begin(), got.end(), '\n'));
      EXPECT_EQ(arrived + file.counts().dropped, static_cast<std::uint64_t>(lines));
      EXPECT_GT(file.counts().dropped, 0u);
    }
    close(reader);
  }
}

}  // namespace
