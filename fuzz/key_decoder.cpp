// Fuzz target: the keystroke decoder.

#include <cstdint>

#include "tests/support/harness/key_decoder_harness.h"

// Runs each input through one harness, built on the first call and kept afterwards.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::KeyDecoderHarness harness;
  fuzz::abort_on(harness.run(data, size));
  return 0;
}
