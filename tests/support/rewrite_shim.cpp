// A board that writes while nodewatch reads, for the end-to-end tests:
// loaded into the program with LD_PRELOAD, it rewrites the file named by
// NODEWATCH_REWRITE_FILE just after the program has read from it. After the
// k-th pread() of that file, when the directory NODEWATCH_REWRITE_WITH holds
// a file named k, that file's bytes replace the watched file's whole, as a
// board rewriting it in place would. PATH must be the name exactly as the
// program opens it.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using open_fn = int (*)(const char*, int, ...);
using pread_fn = ssize_t (*)(int, void*, size_t, off_t);
using close_fn = int (*)(int);

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int watched_fd = -1;
int reads = 0;

int real_open(const char* path, int flags, mode_t mode = 0) {
  static const open_fn f = next<open_fn>("open");
  return f(path, flags, mode);
}

int opened(int fd, const char* path) {
  const char* watched = std::getenv("NODEWATCH_REWRITE_FILE");
  if (fd >= 0 && watched && path && std::strcmp(watched, path) == 0) watched_fd = fd;
  return fd;
}

mode_t mode_of(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

// The next version of the file, when there is one for this read.
void rewrite_after_read() {
  const int saved = errno;
  ++reads;
  const char* with = std::getenv("NODEWATCH_REWRITE_WITH");
  const char* watched = std::getenv("NODEWATCH_REWRITE_FILE");
  if (with && watched) {
    const std::string version = std::string(with) + "/" + std::to_string(reads);
    const int from = real_open(version.c_str(), O_RDONLY | O_CLOEXEC);
    if (from >= 0) {
      std::string bytes;
      char buf[4096];
      for (ssize_t n; (n = ::read(from, buf, sizeof buf)) > 0;)
        bytes.append(buf, static_cast<std::size_t>(n));
      ::close(from);
      const int to = real_open(watched, O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (to >= 0) {
        for (std::size_t at = 0; at < bytes.size();) {
          const ssize_t n = ::write(to, bytes.data() + at, bytes.size() - at);
          if (n <= 0) break;
          at += static_cast<std::size_t>(n);
        }
        ::close(to);
      }
    }
  }
  errno = saved;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(real_open(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
  static const open_fn f = next<open_fn>("open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(f(path, flags, mode), path);
}

int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
  static const pread_fn f = next<pread_fn>("pread");
  const ssize_t got = f(fd, buf, n, offset);
  if (fd >= 0 && fd == watched_fd) rewrite_after_read();
  return got;
}

ssize_t pread64(int fd, void* buf, size_t n, off_t offset) {
  static const pread_fn f = next<pread_fn>("pread64");
  const ssize_t got = f(fd, buf, n, offset);
  if (fd >= 0 && fd == watched_fd) rewrite_after_read();
  return got;
}

int close(int fd) {
  static const close_fn f = next<close_fn>("close");
  if (fd >= 0 && fd == watched_fd) watched_fd = -1;
  return f(fd);
}

}  // extern "C"
