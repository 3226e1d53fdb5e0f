#include "app/chatpage/NativeChatHeader.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

class NativeChatHeaderTest : public ::testing::Test {
 protected:
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }
};

TEST_F(NativeChatHeaderTest, TheDemoCharacterInTwoLanguages) {
  const JSONValue state = parseJSON(R"({"currentMood": "playful", "bond": 63.8, "relationshipStyle": "cool-tsun",
                                        "weather": {"today": {"line": "Boxes everywhere."}}})");
  NativeLocalization::setLanguage("en-US");
  const NativeChatHeaderPresentation header = nativeChatHeaderPresentation(state, "tsundere");
  EXPECT_EQ(header.mood, "playful");
  EXPECT_FALSE(header.moodLabel.empty());
  EXPECT_EQ(header.weather, "Boxes everywhere.");
  EXPECT_EQ(header.wideSummary, "Very close 63 \u00B7 Prickly");
  EXPECT_EQ(header.compactSummary, "63");
  EXPECT_EQ(header.bondFill, (std::array<double, 5>{1, 1, 1, 0.15, 0}));
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(nativeChatHeaderPresentation(state, "tsundere").wideSummary, "很亲近 63 \u00B7 嘴硬");
}

TEST_F(NativeChatHeaderTest, MissingAndUnknownValuesKeepTheSeparators) {
  NativeLocalization::setLanguage("en-US");
  const NativeChatHeaderPresentation empty = nativeChatHeaderPresentation(JSONValue(), "");
  EXPECT_EQ(empty.mood, "");
  EXPECT_EQ(empty.moodLabel, "");
  EXPECT_EQ(empty.weather, "");
  EXPECT_EQ(empty.bond, 0);
  // No coordinates count as the top right quadrant.
  EXPECT_EQ(empty.wideSummary, " 0 \u00B7 Bantering");
  const NativeChatHeaderPresentation unknown =
      nativeChatHeaderPresentation(parseJSON(R"({"relationshipStyle": "puppy", "weather": "sunny"})"), "friends");
  EXPECT_EQ(unknown.wideSummary, " 0 \u00B7 ");
  // A weather member that is not the day's object has no line.
  EXPECT_EQ(unknown.weather, "");
}

TEST_F(NativeChatHeaderTest, ABondThatIsNotFiniteCountsAsZero) {
  for (const double bond : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()}) {
    const NativeChatHeaderPresentation header =
        nativeChatHeaderPresentation(JSONValue::object({{"bond", JSONValue(bond)}}), "tsundere");
    EXPECT_EQ(header.bond, 0);
    EXPECT_EQ(header.bondFill, (std::array<double, 5>{}));
  }
}

TEST_F(NativeChatHeaderTest, MoodAvatarPaths) {
  struct Case {
    const char* mood;
    const char* path;
  };
  const Case cases[] = {
      {"happy", "images/brannock-sprites/mood-heads/happy.png"},
      {"whining", "images/brannock-sprites/mood-heads/hurt.png"},
      {"menacing", "images/brannock-sprites/mood-heads/sulking.png"},
      // Taken as written: a capital is looked up as it is, and the view
      // falls back to the neutral head when no such file exists.
      {"Menacing", "images/brannock-sprites/mood-heads/Menacing.png"},
      {"", "images/brannock-sprites/mood-heads/.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(nativeBrannockMoodAvatarPath(c.mood), c.path) << c.mood;
}

}  // namespace
}  // namespace kw
