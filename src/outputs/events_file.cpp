/*
 * Keeps the events' lines in a queue and writes them through a nonblocking sink as far as it has
 * room. write queues a line and calls flush; flush works from the front, with front_done_ marking
 * how far the first line has gone, and later calls go on from there. waiting_bytes_ must match the
 * summed sizes of the queued lines, so each change to the queue adjusts both.
 */
#include "outputs/events_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "outputs/append_open.h"
#include "sessions/json_text.h"

namespace {

bool is_standard_output(const std::string& path) { return path == "-"; }

// O_NONBLOCK stays on: a FIFO without a reader fails to open (ENXIO) rather
// than waiting, and a reader that stops reading never holds up a write.
constexpr int append_flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

std::string cannot(const char* what, const std::string& path, const std::string& reason) {
  return std::string("cannot ") + what + " the events file " + path + ": " + reason;
}

bool is_regular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<EventsFile> EventsFile::open(const std::string& path, std::string& why) {
  if (is_standard_output(path)) return EventsFile(path, NonblockingSink(STDOUT_FILENO));
  std::string reason;
  const int fd = open_to_append(path, append_flags, 0666, reason);
  if (fd < 0) {
    why = cannot("open", path, reason);
    return std::nullopt;
  }
  return EventsFile(path, NonblockingSink::owning(fd));
}

void EventsFile::drop_to_fit(std::size_t incoming) {
  // The first line stays while it is partly written.
  const std::size_t keep = front_done_ > 0 ? 1 : 0;
  // With 1,048,500 bytes waiting and 100 incoming, the sum of 1,048,600 is over the limit of
  // 1,048,576; dropping an oldest line of 200 leaves 1,048,400, which fits.
  while (waiting_.size() > keep && waiting_bytes_ + incoming > waiting_limit) {
    waiting_bytes_ -= waiting_[keep].size();
    waiting_.erase(waiting_.begin() + static_cast<long>(keep));
    ++counts_.dropped;
  }
}

bool EventsFile::write(const Event& event, std::string& why) {
  std::string line = event_line(event) + "\n";
  drop_to_fit(line.size());
  // Still too much when the line alone is over the limit, or is so together with a partly written
  // first line. The new event is then the one dropped, and the result tells only how the flush
  // went.
  if (waiting_bytes_ + line.size() > waiting_limit) {
    ++counts_.dropped;
    return flush(why);
  }
  waiting_bytes_ += line.size();
  waiting_.push_back(std::move(line));
  return flush(why);
}

bool EventsFile::flush(std::string& why) {
  while (!waiting_.empty()) {
    std::string& line = waiting_.front();
    if (front_done_ == 0 && look_for_torn_line_) {
      look_for_torn_line_ = false;
      if (ends_mid_line(out_.fd())) {
        line.insert(line.begin(), '\n');
        // The added line feed is counted too, since the whole line's size is taken off once it is
        // written.
        ++waiting_bytes_;
      }
    }
    const long n = out_.write_some(line.data() + front_done_, line.size() - front_done_);
    if (n > 0) {
      front_done_ += static_cast<std::size_t>(n);
      if (front_done_ < line.size()) continue;
      waiting_bytes_ -= line.size();
      waiting_.pop_front();
      front_done_ = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // No room now is no failure: the line stays in front and front_done_ keeps its place.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // The line is lost. What went of it into a file is a torn line, which
    // the next line must not be glued to.
    const std::string reason = n == 0 ? std::strerror(ENOSPC) : std::strerror(errno);
    const bool torn = front_done_ > 0;
    why = torn
              ? "wrote only " + std::to_string(front_done_) + " of " + std::to_string(line.size()) +
                    " bytes to the events file " + path_ + ": " + reason
              : cannot("write to", path_, reason);
    if (is_regular(out_.fd())) look_for_torn_line_ = true;
    waiting_bytes_ -= line.size();
    waiting_.pop_front();
    front_done_ = 0;
    ++counts_.dropped;
    ++counts_.failed;
    // One failure ends the call; the lines behind stay queued for the next.
    return false;
  }
  return true;
}

void EventsFile::finish(std::chrono::milliseconds budget) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + budget;
  std::string why;
  while (!waiting_.empty()) {
    // A failed flush has removed a line, so going round again without waiting still comes to an
    // end.
    if (!flush(why)) continue;
    if (waiting_.empty()) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    pollfd room{out_.fd(), POLLOUT, 0};
    // After a timeout or a signal the loop flushes once more and works out the time left anew.
    if (::poll(&room, 1, static_cast<int>(left.count())) <= 0) continue;
    if (room.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      flush(why);
      break;
    }
  }
  // Lines given up here count as dropped, not as failed.
  counts_.dropped += waiting_.size();
  waiting_.clear();
  waiting_bytes_ = 0;
  front_done_ = 0;
}

bool EventsFile::reopen(std::string& why) {
  if (is_standard_output(path_)) return true;
  std::string reason;
  // The new file is opened before the old one is let go, so a failure leaves out_ as it was.
  const int fd = open_to_append(path_, append_flags, 0666, reason);
  if (fd < 0) {
    why = cannot("reopen", path_, reason);
    return false;
  }
  // A line begun in the old file is finished there first.
  if (front_done_ > 0) flush(why);
  out_ = NonblockingSink::owning(fd);
  // A line still in front now goes to the new file from its first byte.
  front_done_ = 0;
  look_for_torn_line_ = true;
  return true;
}
