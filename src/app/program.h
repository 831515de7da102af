#pragma once
// The whole program from its arguments to its exit status.

#include "console/device.h"

// Parses argv and runs what it asks for: a mode that prints and ends, or the
// monitor, on device when one is given (tests) and otherwise on the user's
// terminal.
int nodewatch_main(int argc, char** argv, Device* device = nullptr);
