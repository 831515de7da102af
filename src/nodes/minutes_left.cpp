#include "nodes/minutes_left.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "nodes/door_file.h"

std::int64_t epoch_minute(std::int64_t seconds) {
  return seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
}

std::int64_t minutes_until(std::int64_t end_minute, std::int64_t now_seconds) {
  return end_minute - epoch_minute(now_seconds);
}

namespace {

// A name as the latch keeps it: as much as a slot holds.
DoorFileSlot slot_of(std::string_view text) {
  DoorFileSlot slot{};
  text.substr(0, slot_characters).copy(slot.data(), slot_characters);
  return slot;
}

}  // namespace

void latch_for_caller(NodeWatch& w) {
  CountdownLatch& latch = w.latch;
  // The caller's names from the fields a board keeps, or from DORINFO's lines.
  const bool fields = w.caller_from_fields && w.caller;
  const DoorFileSlot first =
      fields ? slot_of(w.caller->first_name) : w.door_file.slots[first_name_slot];
  const DoorFileSlot last =
      fields ? slot_of(w.caller->last_name) : w.door_file.slots[last_name_slot];
  if (latch.set && (slot_text(latch.first_name) != slot_text(first) ||
                    slot_text(latch.last_name) != slot_text(last)))
    latch.set = false;
  if (!latch.set) {
    latch.first_name = first;
    latch.last_name = last;
  }
}

std::int64_t countdown_minutes(CountdownLatch& latch, int minutes, std::int64_t now_seconds) {
  // Whole minutes since the epoch rather than minutes of the day, so the
  // countdown runs on across midnight.
  if (!latch.set) {
    latch.end_minute = epoch_minute(now_seconds) + minutes;
    latch.set = true;
  }
  return minutes_until(latch.end_minute, now_seconds);
}

void draw_minutes_left(Console& console, CountdownLatch& latch, int minutes, TextCover* cover,
                       int room) {
  const std::int64_t left = countdown_minutes(latch, minutes, console.clock_seconds());
  const std::string text = " " + std::to_string(left) + " ";
  console.cputtext(std::string_view(text).substr(0, static_cast<std::size_t>(std::max(room, 0))),
                   cover);
}
