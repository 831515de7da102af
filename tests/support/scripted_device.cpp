/*
 * Fakes the console for a test: sleeping moves the clock on, and keys come from a queue.
 * run_nodewatch hands the device to the program's entry, and the counters and last frame can be
 * checked afterwards.
 */
#include "tests/support/scripted_device.h"

#include <ctime>
#include <vector>

#include "app/program.h"

void ScriptedDevice::set_time(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  now_ms = static_cast<std::int64_t>(timegm(&t)) * 1000;
}

// With end_after_keys set, an empty queue still counts as waiting, and read_key then gives -1.
bool ScriptedDevice::key_waiting() { return !keys.empty() || end_after_keys; }

int ScriptedDevice::read_key() {
  if (keys.empty()) return -1;
  const int k = keys.front();
  keys.pop_front();
  return k;
}

void ScriptedDevice::sleep_ms(int ms) {
  ++sleeps;
  slept_ms += ms;
  now_ms += ms;
  if (on_sleep) on_sleep();
}

ClockReading ScriptedDevice::clock() {
  // The fake clock's local time is UTC.
  const std::int64_t s = now_ms >= 0 ? now_ms / 1000 : (now_ms - 999) / 1000;
  // s is rounded down before the epoch too: -1 ms gives (-1 - 999) / 1000 = -1, not 0.
  const time_t t = static_cast<time_t>(s);
  tm u{};
  gmtime_r(&t, &u);
  return {s, u.tm_hour, u.tm_min, u.tm_sec};
}

void ScriptedDevice::present(TextScreen& screen) {
  ++presents;
  beeps += screen.take_beeps();
  last_frame = screen;
}

void ScriptedDevice::write_message(std::string_view text) { messages += text; }

int run_nodewatch(ScriptedDevice& device, std::initializer_list<const char*> args) {
  std::vector<std::string> storage{"nodewatch"};
  for (const char* a : args) storage.emplace_back(a);
  std::vector<char*> argv;
  // Pointers are taken once storage has stopped growing, since growth could move the strings.
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return nodewatch_main(static_cast<int>(storage.size()), argv.data(), &device);
}
