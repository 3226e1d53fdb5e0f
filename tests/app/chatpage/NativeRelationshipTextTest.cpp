#include "app/chatpage/NativeRelationshipText.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

class NativeRelationshipTextTest : public ::testing::Test {
 protected:
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }
};

TEST_F(NativeRelationshipTextTest, NumbersInThreeLanguages) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {42.9, "42"},
      {-0.4, "0"},
      {-3.7, "-3"},
      {1234, "1,234"},
      {1234567.8, "1,234,567"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const char* language : {"en-US", "zh-CN", "ja-JP"}) {
    NativeLocalization::setLanguage(language);
    for (const Case& c : cases) EXPECT_EQ(nativeRelationshipNumber(c.value), c.text) << language << " " << c.value;
  }
}

TEST_F(NativeRelationshipTextTest, StageAndStyleLabels) {
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(nativeBondStageLabel("tsundere"), "Very close");
  EXPECT_EQ(nativeBondStageLabel("Tsundere"), "");
  EXPECT_EQ(nativeBondStageLabel(""), "");
  EXPECT_EQ(nativeRelationshipStyleLabel("inu-genki"), "Warm");
  EXPECT_EQ(nativeRelationshipStyleLabel("puppy"), "");
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(nativeBondStageLabel("panic"), "刚认识");
  EXPECT_EQ(nativeRelationshipStyleLabel("cool-tsun"), "嘴硬");
  NativeLocalization::setLanguage("ja-JP");
  EXPECT_EQ(nativeBondStageLabel("familiar"), "親しい");
}

TEST_F(NativeRelationshipTextTest, StyleIDs) {
  struct Case {
    const char* state;
    const char* style;
  };
  const Case cases[] = {
      {R"({"relationshipStyle": "amaenbo", "relationshipStyleX": 20, "relationshipStyleY": 20})", "amaenbo"},
      {R"({"relationshipStyle": "", "relationshipStyleX": -20})", ""},
      {R"({})", "boyish"},
      {R"({"relationshipStyleX": -0.5, "relationshipStyleY": 10})", "cool-tsun"},
      {R"({"relationshipStyleX": -1, "relationshipStyleY": -1})", "amaenbo"},
      {R"({"relationshipStyleX": 0, "relationshipStyleY": -0.1})", "inu-genki"},
      {R"({"relationshipStyleX": 5, "relationshipStyleY": "-10"})", "boyish"},
      {R"({"relationshipStyle": 3, "relationshipStyleX": -5})", "cool-tsun"},
  };
  for (const Case& c : cases) EXPECT_EQ(nativeRelationshipStyleID(parseJSON(c.state)), c.style) << c.state;
}

TEST_F(NativeRelationshipTextTest, BondBar) {
  using Fill = std::array<double, 5>;
  struct Case {
    double bond;
    Fill fill;
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0}},
      {-10, {0, 0, 0, 0, 0}},
      {19.9, {19.0 / 20, 0, 0, 0, 0}},
      {50, {1, 1, 0.5, 0, 0}},
      {63.8, {1, 1, 1, 3.0 / 20, 0}},
      {100, {1, 1, 1, 1, 1}},
      {150, {1, 1, 1, 1, 1}},
      {std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0, 0}},
      {std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(nativeBondBarFill(c.bond), c.fill) << c.bond;
}

}  // namespace

}  // namespace kw
