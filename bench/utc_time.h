#pragma once
// A time as the caller log writes it in UTC, for the logs the benchmarks and
// the probe write.

#include <ctime>
#include <string>

inline std::string utc_rfc3339(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}
