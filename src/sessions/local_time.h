#pragma once
// Times of events as text: RFC 3339, in local time with its UTC offset, to
// the second ("2026-12-25T21:14:03+01:00"), and back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Seconds since the epoch in the local time zone (TZ). Where the zone's
// offset then is not a whole number of minutes, as in the local mean times
// of the 19th century, which RFC 3339 cannot write, the time is given in UTC
// ("…Z").
std::string rfc3339_local(std::int64_t seconds);

// Seconds since the epoch of an RFC 3339 time to the second with an offset
// or Z, as rfc3339_local writes it (a lower-case t or z too); nullopt for
// anything else, an impossible date or time included.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

// The local calendar day (TZ) a time falls on, as days since 1970-01-01:
// two times have the same number exactly when they fall on the same local
// date. A time localtime cannot take is given its UTC day.
std::int64_t local_day(std::int64_t seconds);

// The first second of the local calendar day (TZ) a time falls on: the
// earliest time that local_day gives the same day as it.
std::int64_t local_day_start(std::int64_t seconds);

// A time in the local time zone as strftime's format gives it (no more than
// 31 characters), or "?" when it cannot be given.
std::string local_time_text(std::int64_t seconds, const char* format);
