#include "store/NativeQuietState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/localization/Localization.h"

namespace kw {

namespace {

using Date = NativeQuietState::Date;

TEST(NativeQuietState, ReasonsAndMessages) {
  kw::NativeLocalization::setLanguage("en-US");
  // 00:05 UTC is 09:05 in Tokyo, which keeps no daylight saving.
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  const Date at0005 = Date(std::chrono::seconds(1'700'000'000 - 1'700'000'000 % 86400 + 5 * 60));

  NativeQuietState none;
  EXPECT_FALSE(none.isQuiet());
  EXPECT_EQ(none.message(), std::nullopt);
  EXPECT_TRUE(none.reasonCodes().empty());

  NativeQuietState manual;
  manual.manualUntil = at0005;
  EXPECT_TRUE(manual.isQuiet());
  EXPECT_EQ(manual.message(), "Quiet until 09:05");
  EXPECT_EQ(manual.reasonCodes(), std::set<std::string>{"manual"});

  NativeQuietState both = manual;
  both.automaticReasons = {"camera", "fullscreen"};
  EXPECT_EQ(both.message(), "Full screen or in a call — Brannock stays quiet");
  EXPECT_EQ(both.reasonCodes(), (std::set<std::string>{"camera", "fullscreen", "manual"}));

  kw::NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(manual.message(), "静音到 09:05");
  kw::NativeLocalization::setLanguage("ja-JP");
  EXPECT_EQ(manual.message(), "09:05 まで静かにします");
  ::unsetenv("TZ");
  ::tzset();
}

TEST(NativeQuietState, EveryFieldTakesPartInEquality) {
  const NativeQuietState base;
  NativeQuietState other;
  other.clearSince = 12.5;
  EXPECT_NE(base, other);
  other = {};
  other.automaticReasons = {"microphone"};
  EXPECT_NE(base, other);
  other = {};
  other.manualUntil = Date{};
  EXPECT_NE(base, other);
}

}  // namespace

}  // namespace kw
