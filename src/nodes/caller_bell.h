#pragma once
// The logon alert (--bell): the terminal's bell, once for each new caller.

// Set when the sysop asked for the bell; off by default.
extern bool caller_bell;

// Rings through the console, when the bell is asked for.
void ring_for_new_caller();
