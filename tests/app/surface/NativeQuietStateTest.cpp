#include "app/surface/NativeQuietState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/localization/Localization.h"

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

TEST(NativeQuietState, CoversDisplayWithinOnePoint) {
  const NativeRect left{0, 0, 1920, 1080};
  const NativeRect right{1920, 0, 1280, 1024};
  struct Case {
    const char* name;
    NativeRect window;
    bool covers;
  };
  const Case cases[] = {
      {"exact", {0, 0, 1920, 1080}, true},
      {"one point inside on every side", {1, 1, 1918, 1078}, true},
      {"two points inside on the left", {2, 0, 1918, 1080}, false},
      {"two points short at the bottom", {0, 0, 1920, 1078}, false},
      {"larger than the display", {-10, -10, 1940, 1100}, true},
      {"the second display", {1920, 0, 1280, 1024}, true},
      {"across both, covering neither", {960, 0, 1920, 1080}, false},
      {"a normal window", {100, 100, 800, 600}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeQuietState::coversDisplay(c.window, {left, right}), c.covers) << c.name;
  }
  EXPECT_FALSE(NativeQuietState::coversDisplay({0, 0, 1920, 1080}, {}));
}

}  // namespace
