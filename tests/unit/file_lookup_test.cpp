#include "config/file_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

// A DOS-hosted board of many nodes writes every semaphore in upper case:
// each one is found, however many share the directory, and a name with
// many variants is still tried only a few times (the e2e --check test
// counts them).
TEST(FileLookup, EveryNameOfAManyNodeBoardIsFoundInUpperCase) {
  TempDir t;
  t.mkdir("sem");
  FileLookup lookup;
  constexpr int nodes = 250;
  for (int k = 1; k <= nodes; ++k) {
    lookup.watch(t / ("sem/rabusy." + std::to_string(k)));
    lookup.watch(t / ("sem/raready." + std::to_string(k)));
    t.write("sem/" + std::string(k % 2 ? "RABUSY." : "RaReAdY.") + std::to_string(k), "");
  }
  lookup.new_pass();
  for (int k = 1; k <= nodes; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(lookup.present(t / ("sem/rabusy." + std::to_string(k))), k % 2 == 1);
    EXPECT_EQ(lookup.present(t / ("sem/raready." + std::to_string(k))), k % 2 == 0);
  }
  // A directory is read once a pass, or again once it is forgotten.
  t.write("sem/RABUSY.2", "");
  EXPECT_FALSE(lookup.present(t / "sem/rabusy.2"));
  lookup.forget_directory_of(t / "sem/rabusy.2");
  EXPECT_TRUE(lookup.present(t / "sem/rabusy.2"));
}

}  // namespace
