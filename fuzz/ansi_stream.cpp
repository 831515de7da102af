// Fuzz target: the standard-output stream drawing into the screen.

#include <cstdint>

#include "tests/support/harness/ansi_stream_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::AnsiStreamHarness harness;
  fuzz::abort_on(harness.run(data, size));
  return 0;
}
