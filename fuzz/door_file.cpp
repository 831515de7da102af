// Fuzz target: reading a door file into the caller panels.

#include <cstdint>

#include "tests/support/harness/door_file_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::DoorFileHarness harness;
  fuzz::abort_on(harness.run(data, size));
  return 0;
}
