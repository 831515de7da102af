#pragma once
// Decimal text to a signed 16-bit number the way the board's tools convert
// it: leading white space skipped, one optional sign, digits up to the first
// other character (none gives 0), the result cut to its low 16 bits.

#include <cstdint>

std::int16_t decimal_low16(const char* text);
