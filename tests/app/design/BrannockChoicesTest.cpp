#include "app/design/BrannockChoices.h"

#include <gtest/gtest.h>

#include "app/design/NativeItemID.h"
#include "support/json/JSON.h"
#include "support/json/JSONValue.h"

namespace kw {

namespace {

namespace T = BrannockTheme;
const BrannockColor clear = BrannockColor::clear();

using TextPicker = BrannockValuePicker<std::string>;

TEST(BrannockValuePickerTest, ASelectionOutsideTheOptionsIsShownAndListedFirst) {
  const std::vector<TextPicker::Option> options = {{"low", "Low"}, {"high", "High"}};

  EXPECT_EQ(TextPicker::selectedTitle("high", options), "High");
  EXPECT_EQ(TextPicker::menuItems("high", options),
            (std::vector<TextPicker::Item>{{"low", "Low", false}, {"high", "High", true}}));

  EXPECT_EQ(TextPicker::selectedTitle("legacy", options), "legacy");
  EXPECT_EQ(
      TextPicker::menuItems("legacy", options),
      (std::vector<TextPicker::Item>{{"legacy", "legacy", true}, {"low", "Low", false}, {"high", "High", false}}));

  EXPECT_EQ(TextPicker::selectedTitle("x", {}), "x");
  EXPECT_EQ(TextPicker::menuItems("x", {}), (std::vector<TextPicker::Item>{{"x", "x", true}}));
}

TEST(BrannockValuePickerTest, ARepeatedValueShowsTheFirstLabel) {
  const std::vector<TextPicker::Option> options = {{"a", "First"}, {"a", "Second"}};
  EXPECT_EQ(TextPicker::selectedTitle("a", options), "First");
  EXPECT_EQ(TextPicker::menuItems("a", options).size(), 2u);
}

TEST(BrannockValuePickerTest, OtherValueTypesShowTheirTextForm) {
  using NumberPicker = BrannockValuePicker<double>;
  EXPECT_EQ(NumberPicker::selectedTitle(1.5, {{1.0, "Normal"}}), "1.5");
  EXPECT_EQ(NumberPicker::selectedTitle(2.0, {{1.0, "Normal"}}), "2.0");
  EXPECT_EQ(NumberPicker::selectedTitle(1.0, {{1.0, "Normal"}}), "Normal");
  EXPECT_EQ(BrannockValuePicker<std::int64_t>::selectedTitle(42, {}), "42");
  EXPECT_EQ(BrannockValuePicker<bool>::selectedTitle(true, {}), "true");
  EXPECT_EQ(brannockTextForm(0.05), "0.05");
  EXPECT_EQ(brannockTextForm(-3.0), "-3.0");
}

TEST(BrannockValuePickerTest, TriggerLook) {
  EXPECT_EQ(TextPicker::look(true, false), (BrannockPickerLook{T::ink(), T::secondary(), clear}));
  EXPECT_EQ(TextPicker::look(true, true), (BrannockPickerLook{T::ink(), T::secondary(), T::hover()}));
  EXPECT_EQ(TextPicker::look(false, true), (BrannockPickerLook{T::secondary(), T::secondary(), clear}))
      << "a disabled picker never shows the hover fill";
}

TEST(BrannockSegmentedControlTest, SelectionColoursAndIdentifiers) {
  const std::vector<BrannockSegmentOption> options = {{"day", "Day"}, {"week", "Week"}};
  const auto segments = BrannockSegmentedControl::segments("day", options, "native-review-period");
  EXPECT_EQ(segments, (std::vector<BrannockSegment>{
                          {"day", "Day", "native-review-period-day", true, T::action(), T::surface()},
                          {"week", "Week", "native-review-period-week", false, T::secondary(), clear},
                      }));

  for (const auto& segment : BrannockSegmentedControl::segments("month", options, "")) {
    EXPECT_FALSE(segment.selected);
    EXPECT_EQ(segment.titleColor, T::secondary());
    EXPECT_EQ(segment.background, clear);
    EXPECT_EQ(segment.identifier, segment.id) << "an empty prefix leaves the id alone";
  }
}

TEST(BrannockChoicesTest, InputBorderAndDisclosure) {
  EXPECT_EQ(BrannockInputBorder::stroke(true), (BrannockStroke{T::focusRing(), 1.5}));
  EXPECT_EQ(BrannockInputBorder::stroke(false), (BrannockStroke{T::controlBorder(), 1}));

  EXPECT_EQ(BrannockDisclosureStyle::chevronRotation(false), 0);
  EXPECT_EQ(BrannockDisclosureStyle::chevronRotation(true), 90);
  EXPECT_EQ(BrannockDisclosureStyle::chevronMotion, NativeMotion::Kind::control);
  struct Row {
    const char* language;
    const char* expanded;
    const char* collapsed;
  };
  for (const Row& row :
       {Row{"zh-CN", "展开", "收起"}, Row{"en-US", "Expand", "Collapse"}, Row{"ja-JP", "開く", "閉じる"}}) {
    EXPECT_EQ(BrannockDisclosureStyle::accessibilityValue(true, row.language), row.expanded);
    EXPECT_EQ(BrannockDisclosureStyle::accessibilityValue(false, row.language), row.collapsed);
  }
}

TEST(NativeItemIDTest, ItemIdentityAndPrefixedIdentifiers) {
  EXPECT_EQ(nativeItemID(parseJSON(R"({"id": "m-1", "text": "x"})")), "m-1");
  for (const char* noID : {R"({"text": "x"})", R"({"id": 7})", R"(["id"])", R"("id")", "null"}) {
    EXPECT_EQ(nativeItemID(parseJSON(noID)), "") << noID;
  }
  EXPECT_EQ(nativeItemID("native-review-period", "day"), "native-review-period-day");
  EXPECT_EQ(nativeItemID("", "day"), "day");
  EXPECT_EQ(nativeItemID("prefix-", "day"), "prefix--day") << "the prefix is the caller's, joined as given";
}

}  // namespace

}  // namespace kw
