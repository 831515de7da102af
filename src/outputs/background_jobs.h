#pragma once
// Writes that wait for the disk (the caller log's fdatasync, the status
// file's fsync and rename), done in order on a thread of their own, so that
// a slow disk never holds up the screen. A job's result (why it failed, or
// empty) is taken back by the thread that posted it, at its next look: a
// session counts as logged only once its line is synced.
//
// The thread takes no signals: they stay the main thread's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BackgroundJobs {
 public:
  using Job = std::function<std::string()>;
  struct Result {
    int kind = 0;           // as posted
    std::uint64_t tag = 0;  // as posted
    std::string problem;    // empty: done
  };

  BackgroundJobs();
  // Does what was posted, then ends the thread.
  ~BackgroundJobs();
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  // Queues job. A job of the same kind still waiting (not begun) is dropped
  // when superseding: only the newest counts (a status document).
  void post(int kind, std::uint64_t tag, Job job, bool superseding = false);
  // The results since the last call, in the order the jobs were done.
  std::vector<Result> take_results();
  // Waits until every job posted so far is done.
  void wait_until_done();

 private:
  // The queue, the results and the thread, out of this header, which most
  // of the program's files read: the thread's own headers are read by
  // background_jobs.cpp alone.
  struct Shared;
  std::unique_ptr<Shared> shared_;
};
