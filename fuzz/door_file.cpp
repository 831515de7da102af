// Fuzz target: reading a door file into the caller panels.

#include <cstdint>

#include "tests/support/harness/door_file_harness.h"
#include "tests/support/temp_dir.h"

namespace {

struct Run {
  TempDir dir;
  fuzz::DoorFileHarness harness{dir.path()};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Run run;
  fuzz::abort_on(run.harness.run(data, size));
  return 0;
}
