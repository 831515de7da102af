#pragma once
// Our background screen, compiled into the program for when the current
// directory has no "kelvaret.ans".

#include <string_view>

std::string_view builtin_art();
