// Fuzz target: reading the caller log's tail back at start.

#include <cstdint>

#include "tests/support/harness/caller_log_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::CallerLogHarness harness;
  fuzz::abort_on(harness.run(data, size));
  return 0;
}
