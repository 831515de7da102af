#pragma once
// The PC's character set: the UTF-8 text that shows each of the 256 glyphs.

#include <string_view>

std::string_view cp437_utf8(unsigned char byte);
