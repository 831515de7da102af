// Fuzz target: reading "sysop.cfg" and building the watched names from it.
// The harness's board lives in a temporary directory, which is the current
// directory for the whole run.

#include <cstdint>

#include "tests/support/harness/sysop_cfg_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::SysopCfgHarness harness;
  fuzz::abort_on(harness.run(data, size));
  return 0;
}
