// The inputs the fuzz targets keep, run through the same harnesses by the
// ordinary unit tests (and so under the sanitizers in make test): every input
// that once found a fault (tests/fixtures/fuzz/<target>/), then the seed
// corpora (fuzz/corpus/<target>/).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness/ansi_stream_harness.h"
#include "tests/support/harness/checks.h"
#include "tests/support/harness/door_file_harness.h"
#include "tests/support/harness/key_decoder_harness.h"
#include "tests/support/harness/sysop_cfg_harness.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> kept_inputs(const std::string& target) {
  const fs::path fixtures(FIXTURES_DIR);
  std::vector<fs::path> files;
  for (const fs::path& dir :
       {fixtures / "fuzz" / target, (fixtures / "../../fuzz/corpus" / target).lexically_normal()}) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

template <typename Harness>
void run_kept_inputs(Harness& harness, const std::string& target) {
  const std::vector<fs::path> files = kept_inputs(target);
  ASSERT_FALSE(files.empty()) << "no inputs found for " << target;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    const std::string bytes = read_file(f.string());
    EXPECT_EQ(harness.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "");
  }
}

TEST(FuzzRegression, SysopCfg) {
  TempDir dir;
  fuzz::SysopCfgHarness harness(dir.path());
  ScopedCwd cwd(dir.path());
  run_kept_inputs(harness, "sysop_cfg");
}

TEST(FuzzRegression, DoorFile) {
  TempDir dir;
  fuzz::DoorFileHarness harness(dir.path());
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

// A check that never fires would let the fuzzer pass over a fault.
TEST(FuzzRegression, TerminalOutputCheckSeesControls) {
  struct Case {
    const char* name;
    std::string out;
    bool clean;
    Charset charset = Charset::utf8;
  };
  const Case cases[] = {
      {"the renderer's moves and colours", "\x1b[0m\x1b[2J\x1b[3;4H\x1b[5C\x1b[1;37;44mab\r", true},
      {"backspaces", "a\b\bb", true},
      {"the ordinary graphic set", "\x1b(Ba", true},
      {"the line-drawing set in 7 bits", "\x1b(0qq\x1b(B", true, Charset::ascii},
      {"the line-drawing set beside UTF-8", "\x1b(0q", false},
      {"another graphic set", "\x1b(Aq", false, Charset::ascii},
      {"CP437 bytes one a cell", "\xc4\xcd\xdb\xff\x80", true, Charset::cp437},
      {"a C1 byte is a CP437 glyph", "\x9b", true, Charset::cp437},
      {"delete is no CP437 glyph", "\x7f", false, Charset::cp437},
      {"a control byte is no CP437 glyph", "\x0e", false, Charset::cp437},
      {"a byte above 0x7F in 7 bits", "a\xc4", false, Charset::ascii},
      {"UTF-8 in 7 bits", "\xe2\x94\x80", false, Charset::ascii},
      {"glyphs as UTF-8", "\xe2\x98\xba\xc3\xa9\xc2\xa0", true},
      {"a bell", "a\x07", false},
      {"a line feed", "a\nb", false},
      {"delete", "\x7f", false},
      {"an escape at the end", "\x1b", false},
      {"an OSC title", "\x1b]0;x\x07", false},
      {"a private mode", "\x1b[?25l", false},
      {"an unfinished CSI", "\x1b[12", false},
      {"a raw C1 byte",
       "\x9b"
       "31m",
       false},
      {"CSI as a UTF-8 C1 code point", "\xc2\x9b", false},
      {"a cut UTF-8 glyph", "\xe2\x94", false},
      {"an overlong lead byte", "\xc0\xaf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fuzz::terminal_output_problem(c.out, c.charset).empty(), c.clean);
  }
}

TEST(FuzzRegression, FileAndDescriptorChecksSeeWhatWasLeft) {
  TempDir dir;
  const fuzz::DirStamps stamps({dir.path()});
  EXPECT_EQ(stamps.problem(), "");
  dir.write("made", "x");
  EXPECT_NE(stamps.problem(), "") << "a file made in the directory";

  const fuzz::DescriptorCheck descriptors;
  EXPECT_EQ(descriptors.problem(), "");
  const int fd = ::open("/dev/null", O_RDONLY);
  EXPECT_NE(descriptors.problem(), "") << "a descriptor left open";
  ::close(fd);
  EXPECT_EQ(descriptors.problem(), "");
}

}  // namespace
