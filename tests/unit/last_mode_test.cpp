// --last's table: newest first as given, in local time, aligned by the
// columns the text takes, and no byte of a caller's text a control.

#include "app/last_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/scoped_time_zone.h"

namespace {

constexpr std::int64_t christmas_evening = 1798229643;  // 2026-12-25T20:14:03Z

TEST(LastCallersTable, NewestFirstAlignedAndFitForATerminal) {
  ScopedTimeZone utc("UTC0");
  const std::vector<FinishedSession> sessions = {
      {Session{2, {"J\x81RGEN", "M\x94LLER", "K\x94LN", 100, 45}, christmas_evening, true},
       christmas_evening + 21 * 60 + 59, EndReason::ready},
      {Session{4, {"\x1b[2J", "\x07\x7f", "<b>\r\n", -5, 0}, christmas_evening - 86400, false},
       christmas_evening - 86400 + 30, EndReason::stop},
      {Session{1, {"ANN", "", "PERTH", 20, 0}, christmas_evening - 7200, true},
       christmas_evening - 7200 + 3600, EndReason::off_hook},
  };
  EXPECT_EQ(last_callers_table(sessions),
            "Began             Node  Name           Location  Level  Minutes\n"
            "2026-12-25 20:14     2  JüRGEN MöLLER  KöLN        100       21\n"
            "2026-12-24 20:14     4  ←[2J •⌂        <b>♪◙        -5        0\n"
            "2026-12-25 18:14     1  ANN            PERTH        20       60\n");
}

}  // namespace
