// A disk that fails partway, for the end-to-end tests: loaded into the
// program with LD_PRELOAD, it makes read() fail with EIO once a named file
// has given a set number of bytes. The rules are in the file named by
// NODEWATCH_READ_ERROR_RULES, one "BYTES PATH" a line, and are read afresh
// each time a file is opened, so that a test can change them while the
// program runs. PATH must be the name exactly as the program opens it.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using open_fn = int (*)(const char*, int, ...);
using openat_fn = int (*)(int, const char*, int, ...);
using read_fn = ssize_t (*)(int, void*, size_t);
using close_fn = int (*)(int);

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

ssize_t real_read(int fd, void* buf, size_t n) {
  static const read_fn f = next<read_fn>("read");
  return f(fd, buf, n);
}
int real_close(int fd) {
  static const close_fn f = next<close_fn>("close");
  return f(fd);
}

// For each descriptor of a file with a rule, the bytes it may still give,
// plus one; 0 for a descriptor without a rule.
constexpr int tracked_fds = 1024;
long allowed_plus_one[tracked_fds];

// The byte count the rules give path, or -1.
long bytes_allowed(const char* path) {
  const char* rules = std::getenv("NODEWATCH_READ_ERROR_RULES");
  if (!rules || !path) return -1;
  static const open_fn open_rules = next<open_fn>("open");
  const int fd = open_rules(rules, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[4096];
  const ssize_t n = real_read(fd, text, sizeof text - 1);
  real_close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  for (char* line = text; *line;) {
    char* end = std::strchr(line, '\n');
    if (end) *end = '\0';
    char* rest = nullptr;
    const long bytes = std::strtol(line, &rest, 10);
    if (rest != line && *rest == ' ' && std::strcmp(rest + 1, path) == 0) return bytes;
    if (!end) break;
    line = end + 1;
  }
  return -1;
}

int opened(int fd, const char* path) {
  if (fd >= 0 && fd < tracked_fds) {
    const int saved = errno;
    allowed_plus_one[fd] = bytes_allowed(path) + 1;
    errno = saved;
  }
  return fd;
}

mode_t mode_of(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  static const open_fn f = next<open_fn>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(f(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
  static const open_fn f = next<open_fn>("open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(f(path, flags, mode), path);
}

int openat(int dir, const char* path, int flags, ...) {
  static const openat_fn f = next<openat_fn>("openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(f(dir, path, flags, mode), path);
}

int openat64(int dir, const char* path, int flags, ...) {
  static const openat_fn f = next<openat_fn>("openat64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(f(dir, path, flags, mode), path);
}

int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

ssize_t read(int fd, void* buf, size_t n) {
  if (fd < 0 || fd >= tracked_fds || allowed_plus_one[fd] == 0) return real_read(fd, buf, n);
  const long left = allowed_plus_one[fd] - 1;
  if (left == 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = real_read(fd, buf, n < static_cast<size_t>(left) ? n : left);
  if (got > 0) allowed_plus_one[fd] -= got;
  return got;
}

ssize_t __read_chk(int fd, void* buf, size_t n, size_t /*buflen*/) { return read(fd, buf, n); }

int close(int fd) {
  if (fd >= 0 && fd < tracked_fds) allowed_plus_one[fd] = 0;
  return real_close(fd);
}

}  // extern "C"
