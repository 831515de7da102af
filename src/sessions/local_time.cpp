#include "sessions/local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

std::string utc_text(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds at{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// The two digits at text[at] and text[at + 1] as a number; -1 unless both
// are digits.
int two_digits(std::string_view text, std::size_t at) {
  // A byte that is not a digit gives more than 9.
  const auto digit = [&](std::size_t i) { return static_cast<unsigned>(text[i] - '0'); };
  const unsigned high = digit(at), low = digit(at + 1);
  return high > 9 || low > 9 ? -1 : static_cast<int>(high * 10 + low);
}

// The days from 1970-01-01 to a date of the proleptic Gregorian calendar
// (Howard Hinnant's days_from_civil, as std::chrono's sys_days counts them).
std::int64_t days_from_civil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return std::int64_t{era} * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

unsigned days_in_month(int y, unsigned m) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
  return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

std::string rfc3339_local(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr || local.tm_gmtoff % 60 != 0) return utc_text(seconds);
  // strftime's %Y would write the years before 1000 in fewer than four
  // digits, which RFC 3339 does not read.
  const int year = local.tm_year + 1900;
  if (year < 0 || year > 9999) return utc_text(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const long offset = local.tm_gmtoff;
  const int minutes = static_cast<int>((offset < 0 ? -offset : offset) / 60 % (100 * 60));
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return std::string(text) + zone;
}

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS then Z or ±HH:MM: 20 or 25 bytes, each field at its
  // place. Read at every logoff line of a long log, so by hand.
  if ((text.size() != 20 && text.size() != 25) || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const int century = two_digits(text, 0), year_of = two_digits(text, 2);
  const int mo = two_digits(text, 5), d = two_digits(text, 8);
  const int h = two_digits(text, 11), mi = two_digits(text, 14), s = two_digits(text, 17);
  if (century < 0 || year_of < 0 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59)  // a leap second is not something a time of ours can be
    return std::nullopt;
  const int y = century * 100 + year_of;
  if (static_cast<unsigned>(d) > days_in_month(y, static_cast<unsigned>(mo))) return std::nullopt;

  std::int64_t offset = 0;
  if (text.size() == 20) {
    if (text[19] != 'Z' && text[19] != 'z') return std::nullopt;
  } else {
    const int zh = two_digits(text, 20), zm = two_digits(text, 23);
    if ((text[19] != '+' && text[19] != '-') || text[22] != ':' || zh < 0 || zm < 0 || zh > 23 ||
        zm > 59)
      return std::nullopt;
    offset = (zh * 60 + zm) * 60 * (text[19] == '-' ? -1 : 1);
  }
  const std::int64_t day_start =
      days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400;
  return day_start + h * 3600 + mi * 60 + s - offset;
}

std::int64_t local_day(std::int64_t seconds) {
  using namespace std::chrono;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr)
    return floor<days>(sys_seconds{std::chrono::seconds{seconds}}).time_since_epoch().count();
  const year_month_day date{year{local.tm_year + 1900},
                            month{static_cast<unsigned>(local.tm_mon + 1)},
                            day{static_cast<unsigned>(local.tm_mday)}};
  return sys_days{date}.time_since_epoch().count();
}

std::int64_t local_day_start(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return seconds - seconds % 86400;
  const std::int64_t day = local_day(seconds);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;  // whatever holds at that midnight
  const std::time_t midnight = std::mktime(&local);
  std::int64_t start =
      midnight == static_cast<std::time_t>(-1) || midnight > t ? seconds : midnight;
  // Where the clock went back over midnight, it was midnight twice (mktime
  // may give either); where midnight was skipped, the day began later, as
  // mktime gives it.
  for (std::int64_t step : {3600, 1800, 60, 1})
    while (local_day(start - step) == day) start -= step;
  return start;
}

std::string local_time_text(std::int64_t seconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  char text[32];
  if (localtime_r(&t, &local) == nullptr || std::strftime(text, sizeof text, format, &local) == 0)
    return "?";
  return text;
}
