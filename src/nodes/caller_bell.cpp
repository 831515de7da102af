#include "nodes/caller_bell.h"

#include "console/console.h"

bool caller_bell = false;

void ring_for_new_caller() {
  // The console turns a bell into a beep request; the device rings it when
  // it next shows the screen.
  if (caller_bell) cprintf("\a");
}
