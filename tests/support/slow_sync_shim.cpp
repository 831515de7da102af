// A slow disk, for the end-to-end tests: loaded into the program with
// LD_PRELOAD, it makes each fsync and fdatasync take the milliseconds given
// in NODEWATCH_SYNC_DELAY_MS before it does its work.

#include <dlfcn.h>
#include <time.h>

#include <cstdlib>

namespace {

using sync_fn = int (*)(int);

void delay() {
  const char* ms = std::getenv("NODEWATCH_SYNC_DELAY_MS");
  const long n = ms ? std::strtol(ms, nullptr, 10) : 0;
  if (n <= 0) return;
  timespec ts{n / 1000, (n % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static const sync_fn f = reinterpret_cast<sync_fn>(dlsym(RTLD_NEXT, "fsync"));
  delay();
  return f(fd);
}

int fdatasync(int fd) {
  static const sync_fn f = reinterpret_cast<sync_fn>(dlsym(RTLD_NEXT, "fdatasync"));
  delay();
  return f(fd);
}

}  // extern "C"
