/*
 * Runs posted jobs one at a time on a single thread, keeping each one's problem text with its kind
 * and tag until the results are taken. One mutex guards the queue, the results and both flags; one
 * condition variable signals new work, a finished job and shutdown. Destruction waits for jobs
 * still queued.
 */
#include "outputs/background_jobs.h"

#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

struct BackgroundJobs::Shared {
  struct Waiting {
    int kind;
    std::uint64_t tag;
    Job job;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Waiting> waiting;
  std::vector<Result> results;
  bool busy = false;
  bool ending = false;
  std::thread thread;

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return ending || !waiting.empty(); });
      if (waiting.empty()) return;  // ending, with nothing left to do
      Waiting next = std::move(waiting.front());
      waiting.pop_front();
      // Set before unlocking, so wait_until_done cannot take an empty queue for idle while this
      // job runs.
      busy = true;
      lock.unlock();
      std::string problem = next.job();
      lock.lock();
      busy = false;
      results.push_back({next.kind, next.tag, std::move(problem)});
      changed.notify_all();
    }
  }
};

BackgroundJobs::BackgroundJobs() : shared_(std::make_unique<Shared>()) {
  // Started with every signal blocked, which the thread keeps.
  sigset_t all, before;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so signals are left to the other threads.
  pthread_sigmask(SIG_SETMASK, &all, &before);
  Shared& shared = *shared_;
  shared.thread = std::thread([&shared] { shared.run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

BackgroundJobs::~BackgroundJobs() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->ending = true;
  }
  shared_->changed.notify_all();
  shared_->thread.join();
}

void BackgroundJobs::post(int kind, std::uint64_t tag, Job job, bool superseding) {
  Shared& shared = *shared_;
  {
    const std::lock_guard lock(shared.mutex);
    // A job already running is not in the queue, so it finishes and reports. With kinds 1, 2
    // waiting, a superseding 1 leaves 2, 1.
    if (superseding)
      std::erase_if(shared.waiting, [&](const Shared::Waiting& w) { return w.kind == kind; });
    shared.waiting.push_back({kind, tag, std::move(job)});
  }
  shared.changed.notify_all();
}

std::vector<BackgroundJobs::Result> BackgroundJobs::take_results() {
  const std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->results, {});
}

void BackgroundJobs::wait_until_done() {
  Shared& shared = *shared_;
  std::unique_lock lock(shared.mutex);
  shared.changed.wait(lock, [&] { return shared.waiting.empty() && !shared.busy; });
}
