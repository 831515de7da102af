#include "outputs/caller_log_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Closes a descriptor at the end of its scope.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

std::string why(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

// Opens path for reading back: never blocking, a regular file only. The
// descriptor, or -1 with why (empty for a file that is not there).
int open_log(const std::string& path, std::size_t& size, std::string& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    problem = errno == ENOENT ? std::string() : why("cannot open", path, errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    problem = why("cannot look at", path, errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = path + " is not a regular file";
  } else {
    size = static_cast<std::size_t>(st.st_size);
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

std::string for_each_line_from_end(const std::string& path, const LineFromEnd& line,
                                   std::size_t limit, std::size_t longest) {
  std::size_t size = 0;
  std::string problem;
  const int fd = open_log(path, size, problem);
  if (fd < 0) return problem;
  const FdCloser closer{fd};
  const std::size_t first = size > limit ? size - limit : 0;  // where the window begins

  // buf's last `have` bytes are the file's bytes from `at` on that are not
  // yet given: the start of the line before the last line feed met, or,
  // before any is met, the torn last line.
  std::string buf(longest + 1, '\0');
  std::size_t at = size, have = 0;
  bool ended = false;     // a line feed met: what comes before it is a line
  bool too_long = false;  // the line being read is longer than longest
  // Once the line being read begins before the window, so does every one
  // before it.
  while (at > 0 && at >= first) {
    const std::size_t room = std::min(buf.size() - have, at);
    char* const read_to = buf.data() + buf.size() - have - room;
    ssize_t n;
    do {
      n = ::pread(fd, read_to, room, static_cast<off_t>(at - room));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return why("cannot read", path, errno);
    // The file shrank meanwhile: what was read is all there is.
    if (static_cast<std::size_t>(n) < room) return {};
    at -= room;
    const std::string_view text(read_to, room + have);
    std::size_t end = text.size();  // the end of the line being read, in text
    for (;;) {
      // memrchr, not rfind, which goes back a byte at a time.
      const void* const found = end == 0 ? nullptr : ::memrchr(text.data(), '\n', end);
      if (found == nullptr) break;
      const std::size_t nl =
          static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
      if (at + nl + 1 < first) return {};  // it begins before the window
      if (ended && !too_long && end - nl > 1 &&
          !line(text.substr(nl + 1, end - nl - 1), at + nl + 1))
        return {};
      ended = true;
      too_long = false;
      end = nl;
    }
    have = end;
    if (have == buf.size()) {
      // No line feed in longest + 1 bytes: too long a line, passed over.
      too_long = true;
      have = 0;
    } else {
      std::copy_backward(text.data(), text.data() + have, buf.data() + buf.size());
    }
  }
  // The file's first line.
  if (ended && !too_long && have > 0 && first == 0)
    line(std::string_view(buf.data() + buf.size() - have, have), 0);
  return {};
}

namespace {

using LineAt = std::function<void(std::string_view line, std::size_t at)>;

// Each complete line of the open file fd of size bytes that begins at first
// or later, in order, with the offset it begins at (right at first only
// when first is 0 or a line feed comes just before it).
std::string read_forward(int fd, const std::string& path, std::size_t size, std::size_t first,
                         const LineAt& line, std::size_t longest) {
  // The byte before first is read too, so that a line starting right at
  // first is known to be whole.
  std::size_t at = first > 0 ? first - 1 : 0;
  // Mid-file, everything up to the first line feed is the tail of a line
  // that began before first (or, from the byte before it, nothing).
  bool skipping = first > 0;

  std::string buf(longest + 1, '\0');
  std::size_t have = 0;     // bytes in buf of the line being read
  std::size_t buf_at = at;  // the offset in the file of buf's first byte
  while (at < size) {
    const std::size_t room = std::min(buf.size() - have, size - at);
    const ssize_t n = ::pread(fd, buf.data() + have, room, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return why("cannot read", path, errno);
    if (n == 0) break;  // the file shrank meanwhile: what was read is all there is
    at += static_cast<std::size_t>(n);
    const std::string_view text(buf.data(), have + static_cast<std::size_t>(n));
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string_view::npos;
         begin = end + 1) {
      if (!skipping && end > begin) line(text.substr(begin, end - begin), buf_at + begin);
      skipping = false;
    }
    have = text.size() - begin;
    if (have == buf.size()) {
      // No line feed in longest + 1 bytes: too long a line, passed over.
      skipping = true;
      have = 0;
      buf_at = at;
    } else if (begin > 0) {
      std::copy(buf.begin() + static_cast<std::ptrdiff_t>(begin),
                buf.begin() + static_cast<std::ptrdiff_t>(begin + have), buf.begin());
      buf_at += begin;
    }
  }
  // What is left without its line feed was torn while being written.
  return {};
}

}  // namespace

std::string for_each_tail_line(const std::string& path, std::size_t limit,
                               const std::function<void(std::string_view line)>& line,
                               std::size_t longest) {
  std::size_t size = 0;
  std::string problem;
  const int fd = open_log(path, size, problem);
  if (fd < 0) return problem;
  const FdCloser closer{fd};
  return read_forward(
      fd, path, size, size > limit ? size - limit : 0,
      [&](std::string_view text, std::size_t) { line(text); }, longest);
}

CallerLogTail read_caller_log_tail(const std::string& path, const FinishedSessionParser& parse,
                                   std::size_t limit) {
  CallerLogTail tail;
  tail.problem = for_each_tail_line(path, limit, [&](std::string_view line) {
    if (std::optional<FinishedSession> s = parse(line)) tail.sessions.push_back(std::move(*s));
  });
  return tail;
}
