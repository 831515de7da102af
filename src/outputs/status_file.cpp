#include "outputs/status_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string with_reason(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Writes all of text; returns the errno of the failure, or 0.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Where the temporary file for path goes: the same directory, and so the
// same file system, for the rename to replace the file in one step. Its name
// starts with a dot so that a web server's listing leaves it out.
struct TempBeside {
  std::string dir;        // for messages: "." or the directory with its slash
  std::string template_;  // for mkostemp; empty when path names a directory
};

TempBeside temp_beside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return {dir, {}};
  return {dir, (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX"};
}

}  // namespace

std::string replace_file_atomically(const std::string& path, std::string_view text, unsigned mode) {
  const TempBeside beside = temp_beside(path);
  if (beside.template_.empty()) return path + " names a directory, not a file";
  std::string temp = beside.template_;
  const std::string& dir = beside.dir;

  // The messages name the status file, not the temporary one: its random
  // name would make each failure of a lasting problem look like a new one.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return with_reason("cannot make a temporary file in " + dir + " for " + path, errno);
  auto fail = [&](const std::string& what, int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    return with_reason(what + " the temporary file for " + path, error);
  };
  // mkostemp makes the file for its owner alone; the web server must read it
  // (or, with a mode asked for, whoever that mode names).
  if (::fchmod(fd, static_cast<mode_t>(mode & 0666)) != 0)
    return fail("cannot set the mode of", errno);
  if (const int error = write_all(fd, text); error != 0) return fail("cannot write", error);
  if (::fsync(fd) != 0) return fail("cannot sync", errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return with_reason("cannot write the temporary file for " + path, error);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return with_reason("cannot rename the temporary file over " + path, error);
  }
  return {};
}

std::string check_status_file_writable(const std::string& path) {
  const TempBeside beside = temp_beside(path);
  struct stat st {};
  if (beside.template_.empty() || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return "it is a directory, not a file";
  std::string temp = beside.template_;
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return with_reason("cannot make a file in " + beside.dir, errno);
  ::close(fd);
  ::unlink(temp.c_str());
  return {};
}
