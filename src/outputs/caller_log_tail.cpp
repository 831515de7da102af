#include "outputs/caller_log_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
                               const std::function<void(std::string_view line)>& line) {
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
  const std::size_t start = window > 0 ? window - 1 : 0;
  std::string buf(size - start, '\0');
  std::size_t got = 0;
  while (got < buf.size()) {
    const ssize_t n =
        ::pread(fd, buf.data() + got, buf.size() - got, static_cast<off_t>(start + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return why("cannot read", path, errno);
    if (n == 0) break;  // the file shrank meanwhile: what was read is all there is
    got += static_cast<std::size_t>(n);
  }
  std::string_view text(buf.data(), got);

  // Mid-file, everything up to the first line feed is the tail of a line
  // that began before the window (or, from the byte before it, nothing).
  if (window > 0) {
    const std::size_t first = text.find('\n');
    if (first == std::string_view::npos) return {};
    text.remove_prefix(first + 1);
  }
  // A last line without its line feed was torn while being written.
  const std::size_t last = text.rfind('\n');
  if (last == std::string_view::npos) return {};
  text = text.substr(0, last + 1);

  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end > 0) line(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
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
