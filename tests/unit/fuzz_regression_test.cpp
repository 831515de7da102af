// The inputs the fuzz targets keep, run through the same harnesses by the
// ordinary unit tests (and so under the sanitizers in make test): each
// target's corpus (fuzz/corpus/<target>/), its seeds and every input that
// once found a fault.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness/ansi_stream_harness.h"
#include "tests/support/harness/caller_log_harness.h"
#include "tests/support/harness/checks.h"
#include "tests/support/harness/door_file_harness.h"
#include "tests/support/harness/key_decoder_harness.h"
#include "tests/support/harness/sysop_cfg_harness.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A directory that cannot be opened gives an empty list through ec instead of an exception, and
// run_kept_inputs turns that into a failure. Sorting gives the same order on every run, as
// directory order is not fixed.
std::vector<fs::path> kept_inputs(const std::string& target) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::directory_entry& e :
       fs::directory_iterator(fs::path(FUZZ_CORPUS_DIR) / target, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// One harness takes the whole corpus, so whatever it keeps from one input is still there for the
// next. An empty text from run means the input passed; any other text is shown as the failure.
template <typename Harness>
void run_kept_inputs(Harness& harness, const std::string& target) {
  const std::vector<fs::path> files = kept_inputs(target);
  // An empty or misnamed corpus must fail, or the test would pass with nothing run.
  ASSERT_FALSE(files.empty()) << "no inputs found for " << target;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    const std::string bytes = read_file(f.string());
    EXPECT_EQ(harness.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "");
  }
}

TEST(FuzzRegression, SysopCfg) {
  fuzz::SysopCfgHarness harness;
  run_kept_inputs(harness, "sysop_cfg");
}

TEST(FuzzRegression, DoorFile) {
  fuzz::DoorFileHarness harness;
  run_kept_inputs(harness, "door_file");
}

TEST(FuzzRegression, AnsiStream) {
  fuzz::AnsiStreamHarness harness;
  run_kept_inputs(harness, "ansi_stream");
}

TEST(FuzzRegression, KeyDecoder) {
  fuzz::KeyDecoderHarness harness;
  run_kept_inputs(harness, "key_decoder");
}

TEST(FuzzRegression, CallerLog) {
  fuzz::CallerLogHarness harness;
  run_kept_inputs(harness, "caller_log");
}

// Tests the checks themselves: each is constructed before the change it should see, and problem()
// is asked both before and after it.
TEST(FuzzRegression, FileAndDescriptorChecksSeeWhatWasLeft) {
  TempDir dir;
  const fuzz::DirStamps stamps({dir.path()});
  EXPECT_EQ(stamps.problem(), "");
  dir.write("made", "x");
  EXPECT_NE(stamps.problem(), "") << "a file made in the directory";

  // Constructed before the open below, so the descriptor of /dev/null is the one difference it has
  // to find.
  const fuzz::DescriptorCheck descriptors;
  EXPECT_EQ(descriptors.problem(), "");
  const int fd = ::open("/dev/null", O_RDONLY);
  EXPECT_NE(descriptors.problem(), "") << "a descriptor left open";
  ::close(fd);
  // Closing the descriptor clears the problem: the answer is about what is open now, not what once
  // was.
  EXPECT_EQ(descriptors.problem(), "");
}

}  // namespace
