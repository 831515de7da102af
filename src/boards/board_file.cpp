#include "boards/board_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Never blocks on a FIFO and never makes a terminal ours; read only.
constexpr int open_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// An open descriptor that is closed when it goes away.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to length bytes at offset; false with errno set on a failure.
bool read_at(int fd, std::uint64_t offset, std::size_t length, std::string& out) {
  out.assign(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, out.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

// Opens path for reading: only a regular file, checked again once open.
FileBytes open_regular(const std::string& path, int& fd) {
  FileBytes result;
  fd = ::open(path.c_str(), open_flags);
  if (fd < 0) {
    result.error = errno;
    result.outcome =
        errno == ENOENT || errno == ENOTDIR ? ReadOutcome::missing : ReadOutcome::unreadable;
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.error = EINVAL;
    result.outcome = ReadOutcome::unreadable;
    return result;
  }
  result.size = static_cast<std::uint64_t>(st.st_size);
  result.outcome = ReadOutcome::read;
  return result;
}

// Reads a range whole: what the first read gives must be what the second
// gives, or failing that what the third gives matches the second.
FileBytes read_settled(const std::string& path, std::uint64_t offset, std::size_t length,
                       bool whole_file) {
  int raw = -1;
  FileBytes result = open_regular(path, raw);
  const Descriptor fd(raw);
  if (result.outcome != ReadOutcome::read) return result;
  if (whole_file) length = static_cast<std::size_t>(std::min<std::uint64_t>(result.size, length));
  std::string first;
  std::string second;
  if (!read_at(fd.get(), offset, length, first) || !read_at(fd.get(), offset, length, second)) {
    result.error = errno;
    result.outcome = ReadOutcome::unreadable;
    return result;
  }
  if (first != second) {
    first = std::move(second);
    if (!read_at(fd.get(), offset, length, second)) {
      result.error = errno;
      result.outcome = ReadOutcome::unreadable;
      return result;
    }
    if (first != second) {
      result.outcome = ReadOutcome::unsettled;
      return result;
    }
  }
  if (!whole_file && second.size() < length) {
    result.outcome = ReadOutcome::short_file;
    return result;
  }
  result.bytes = std::move(second);
  return result;
}

}  // namespace

FileBytes read_whole_file(const std::string& path, std::size_t limit) {
  return read_settled(path, 0, limit, true);
}

FileBytes read_file_range(const std::string& path, std::uint64_t offset, std::size_t length) {
  return read_settled(path, offset, length, false);
}

std::int64_t regular_file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string read_problem(const std::string& path, const FileBytes& bytes) {
  switch (bytes.outcome) {
    case ReadOutcome::read:
      break;
    case ReadOutcome::missing:
      return path + " is missing";
    case ReadOutcome::unreadable:
      return path + " cannot be read: " + std::strerror(bytes.error);
    case ReadOutcome::short_file:
      return path + " is shorter than a whole record";
    case ReadOutcome::unsettled:
      return path + " kept changing while it was read";
  }
  return path + " was read";
}
