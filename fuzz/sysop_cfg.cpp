// Fuzz target: reading "sysop.cfg" and building the watched names from it.
// The harness's board lives in a temporary directory, which is the current
// directory for the whole run.

#include <unistd.h>

#include <cstdint>

#include "tests/support/harness/sysop_cfg_harness.h"
#include "tests/support/temp_dir.h"

namespace {

struct Run {
  TempDir dir;
  fuzz::SysopCfgHarness harness{dir.path()};
  Run() {
    if (::chdir(dir.path().c_str()) != 0) fuzz::abort_on("cannot enter " + dir.path());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Run run;
  fuzz::abort_on(run.harness.run(data, size));
  return 0;
}
