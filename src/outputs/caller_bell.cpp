/*
 * Sends the console one BEL for each logon event whose session is set and was seen starting.
 */
#include "outputs/caller_bell.h"

void ring_for_new_callers(const std::vector<Event>& events, Console& console) {
  for (const Event& e : events)
    if (e.kind == EventKind::logon && e.session && e.session->seen_start) console.cprintf("\a");
}
