#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/base/InternetDateTime.h"

TEST(InternetDateTime, ReadsTheWholeSecondAndFractionalForms) {
  struct Case {
    const char* text;
    std::optional<double> whole;       // read without fractional seconds
    std::optional<double> fractional;  // read with them
  };
  const Case cases[] = {
      {"2026-05-01T09:30:00Z", 1777627800.0, std::nullopt},
      {"2026-05-01T09:30:00.250Z", std::nullopt, 1777627800.25},
      {"2026-05-01T11:30:00+02:00", 1777627800.0, std::nullopt},
      {"2026-05-01T04:00:00-05:30", 1777627800.0, std::nullopt},
      {"1970-01-01T00:00:00Z", 0.0, std::nullopt},
      {"2024-02-29T00:00:00Z", 1709164800.0, std::nullopt},
      {"2026-02-29T00:00:00Z", std::nullopt, std::nullopt},
      {"2026-04-31T00:00:00Z", std::nullopt, std::nullopt},
      {"2026-05-01T24:00:00Z", std::nullopt, std::nullopt},
      {"2026-05-01T09:60:00Z", std::nullopt, std::nullopt},
      {"2026-05-01T09:30:00", std::nullopt, std::nullopt},
      {"2026-05-01 09:30:00Z", std::nullopt, std::nullopt},
      {"2026-05-01T09:30:00.Z", std::nullopt, std::nullopt},
      {"2026-05-01T09:30:00+0200", std::nullopt, std::nullopt},
      {"2026-05-01T09:30:00Z ", std::nullopt, std::nullopt},
      {"2026-5-01T09:30:00Z", std::nullopt, std::nullopt},
      {"yesterday", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kw::parseInternetDateTime(c.text, false), c.whole) << c.text;
    EXPECT_EQ(kw::parseInternetDateTime(c.text, true), c.fractional) << c.text;
  }
}
