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

}  // namespace

std::string for_each_tail_line(const std::string& path, std::size_t limit,
                               const std::function<void(std::string_view line)>& line,
                               std::size_t longest) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? std::string() : why("cannot open", path, errno);
  const FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return why("cannot look at", path, errno);
  if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
  const auto size = static_cast<std::size_t>(st.st_size);

  // The window is the last `limit` bytes, and the byte before it too, so
  // that a line starting right at the window's edge is known to be whole.
  const std::size_t window = size > limit ? size - limit : 0;
  std::size_t at = window > 0 ? window - 1 : 0;
  // Mid-file, everything up to the first line feed is the tail of a line
  // that began before the window (or, from the byte before it, nothing).
  bool skipping = window > 0;

  std::string buf(longest + 1, '\0');
  std::size_t have = 0;  // bytes in buf of the line being read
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
      if (!skipping && end > begin) line(text.substr(begin, end - begin));
      skipping = false;
    }
    have = text.size() - begin;
    if (have == buf.size()) {
      // No line feed in longest + 1 bytes: too long a line, passed over.
      skipping = true;
      have = 0;
    } else if (begin > 0) {
      std::copy(buf.begin() + static_cast<std::ptrdiff_t>(begin),
                buf.begin() + static_cast<std::ptrdiff_t>(begin + have), buf.begin());
    }
  }
  // What is left without its line feed was torn while being written.
  return {};
}

CallerLogTail read_caller_log_tail(const std::string& path, const FinishedSessionParser& parse,
                                   std::size_t limit) {
  CallerLogTail tail;
  tail.problem = for_each_tail_line(path, limit, [&](std::string_view line) {
    if (std::optional<FinishedSession> s = parse(line)) tail.sessions.push_back(std::move(*s));
  });
  return tail;
}
