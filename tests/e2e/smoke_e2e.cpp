/*
 * Asserts nothing, so a pass shows just that the test program builds and starts.
 */
#include <gtest/gtest.h>
TEST(SmokeE2e, Builds) { SUCCEED(); }
