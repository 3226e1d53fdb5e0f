#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/calendar/Calendar.h"

namespace kw {
namespace {

TEST(CalendarDays, AddingDaysCrossesMonthsYearsAndLeapDays) {
  struct Case {
    const char* day;
    int days;
    std::optional<std::string> result;
  } cases[] = {
      {"2023-03-01", -1, "2023-02-28"},
      {"2024-03-01", -1, "2024-02-29"},
      {"2024-02-28", 1, "2024-02-29"},
      {"2100-02-28", 1, "2100-03-01"},
      {"2024-12-31", 1, "2025-01-01"},
      {"2024-05-01", 0, "2024-05-01"},
      {"2024-05-01", 36500, "2124-04-07"},
      {"9999-12-31", 0, "9999-12-31"},
      // The form has four digits of year: nothing beyond them.
      {"9999-12-31", 1, std::nullopt},
      {"0001-01-01", -1, std::nullopt},
      // Not a day, or not in the form.
      {"2023-02-29", 1, std::nullopt},
      {"2024-5-01", 1, std::nullopt},
      {"2024-05-01\n", 1, std::nullopt},
      {"", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(addCalendarDays(c.day, c.days), c.result) << c.day << " " << c.days;
  }
}

}  // namespace
}  // namespace kw
