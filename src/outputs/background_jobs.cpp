#include "outputs/background_jobs.h"

#include <signal.h>

#include <algorithm>
#include <utility>

BackgroundJobs::BackgroundJobs() {
  // Started with every signal blocked, which the thread keeps.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

BackgroundJobs::~BackgroundJobs() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundJobs::post(int kind, std::uint64_t tag, Job job, bool superseding) {
  {
    const std::lock_guard lock(mutex_);
    if (superseding) std::erase_if(waiting_, [&](const Waiting& w) { return w.kind == kind; });
    waiting_.push_back({kind, tag, std::move(job)});
  }
  changed_.notify_all();
}

std::vector<BackgroundJobs::Result> BackgroundJobs::take_results() {
  const std::lock_guard lock(mutex_);
  return std::exchange(results_, {});
}

void BackgroundJobs::wait_until_done() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.empty() && !busy_; });
}

void BackgroundJobs::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return ending_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // ending, with nothing left to do
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    lock.unlock();
    std::string problem = next.job();
    lock.lock();
    busy_ = false;
    results_.push_back({next.kind, next.tag, std::move(problem)});
    changed_.notify_all();
  }
}
