// A slow disk, for the end-to-end tests and the bench: loaded into the
// program with LD_PRELOAD, it holds up each fsync and fdatasync before it
// does its work.
//   NODEWATCH_SYNC_DELAY_MS=n    each sync takes n milliseconds more;
//   NODEWATCH_SYNC_GATE=path     a sync waits for as long as path exists;
//   NODEWATCH_SYNC_TRACE=path    each sync appends "begun <file>" when it is
//                                called and "done <file>" when it returns,
//                                <file> being the path its descriptor names.

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using sync_fn = int (*)(int);

void pause_ms(long n) {
  timespec ts{n / 1000, (n % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void trace(const char* what, int fd) {
  const char* to = std::getenv("NODEWATCH_SYNC_TRACE");
  if (!to || !*to) return;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char name[4096];
  const ssize_t n = readlink(link, name, sizeof name - 1);
  name[n > 0 ? n : 0] = '\0';
  char line[4200];
  const int len = std::snprintf(line, sizeof line, "%s %s\n", what, name);
  const int out = open(to, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (out < 0) return;
  // One write of a short line to a file opened for appending: whole.
  if (len > 0) (void)!write(out, line, static_cast<std::size_t>(len));
  close(out);
}

void hold_up() {
  const char* ms = std::getenv("NODEWATCH_SYNC_DELAY_MS");
  const long n = ms ? std::strtol(ms, nullptr, 10) : 0;
  if (n > 0) pause_ms(n);
  const char* gate = std::getenv("NODEWATCH_SYNC_GATE");
  if (gate && *gate)
    while (access(gate, F_OK) == 0) pause_ms(10);
}

int held_up(const char* name, int fd) {
  const sync_fn f = reinterpret_cast<sync_fn>(dlsym(RTLD_NEXT, name));
  trace("begun", fd);
  hold_up();
  const int result = f(fd);
  const int error = errno;
  trace("done", fd);
  errno = error;
  return result;
}

}  // namespace

extern "C" {

int fsync(int fd) { return held_up("fsync", fd); }

int fdatasync(int fd) { return held_up("fdatasync", fd); }

}  // extern "C"
