#include "app/design/BrannockButtons.h"

#include <gtest/gtest.h>

#include "app/design/BrannockSettingsRows.h"

namespace kw {

namespace {

namespace T = BrannockTheme;
const BrannockColor clear = BrannockColor::clear();
const BrannockColor white = BrannockColor::white();

struct ActionRow {
  const char* name;
  bool prominent;
  BrannockButtonState state;
  BrannockActionLook expected;  // fill, feedback, border, ring, label
};

TEST(BrannockActionStyleTest, LookOfEachState) {
  using S = BrannockButtonState;
  // S{enabled, pressed, hovered, focused, destructive}
  const ActionRow rows[] = {
      {"outlined at rest",
       false,
       S{true, false, false, false, false},
       {T::surface(), clear, T::controlBorder(), clear, T::ink()}},
      {"filled at rest", true, S{true, false, false, false, false}, {T::action(), clear, clear, clear, white}},
      {"hovered",
       false,
       S{true, false, true, false, false},
       {T::surface(), T::hover(), T::controlBorder(), clear, T::ink()}},
      {"pressed while hovered shows pressed only",
       true,
       S{true, true, true, false, false},
       {T::action(), T::pressed(), clear, clear, white}},
      {"focused",
       false,
       S{true, false, false, true, false},
       {T::surface(), clear, T::controlBorder(), T::focusRing(), T::ink()}},
      {"destructive outlined",
       false,
       S{true, false, false, false, true},
       {T::surface(), clear, T::controlBorder(), clear, T::destructive()}},
      {"destructive filled keeps destructive text on the action fill",
       true,
       S{true, false, false, false, true},
       {T::action(), clear, clear, clear, T::destructive()}},
      // Disabled: no feedback and no ring whatever else holds, secondary text
      // even for a destructive role, in either variant.
      {"disabled outlined, pressed, hovered, focused, destructive",
       false,
       S{false, true, true, true, true},
       {T::disabledControl(), clear, T::border(), clear, T::secondary()}},
      {"disabled filled, pressed, hovered, focused",
       true,
       S{false, true, true, true, false},
       {T::disabledControl(), clear, T::border(), clear, T::secondary()}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ((BrannockActionStyle{row.prominent, BrannockControlSize::regular}.look(row.state)), row.expected);
    EXPECT_EQ((BrannockActionStyle{row.prominent, BrannockControlSize::small}.look(row.state)), row.expected);
  }
}

TEST(BrannockActionStyleTest, SizesAndTheHitBand) {
  const auto regular = BrannockActionStyle{false, BrannockControlSize::regular}.metrics();
  BrannockFont semiboldBody = BrannockType::font(BrannockType::Token::body);
  semiboldBody.weight = BrannockFontWeight::semibold;
  EXPECT_EQ(regular, (BrannockActionMetrics{semiboldBody, 16, 44, 44, 44, 8, 1, 2}));

  // A small button draws 28 high, centred in a 44-point band that takes the
  // clicks.
  const auto small = BrannockActionStyle{true, BrannockControlSize::small}.metrics();
  EXPECT_EQ(small, (BrannockActionMetrics{BrannockType::font(BrannockType::Token::label), 12, 44, 28, 44, 8, 1, 2}));

  EXPECT_TRUE(BrannockActionStyle::hovered(true, true));
  EXPECT_FALSE(BrannockActionStyle::hovered(true, false));
  EXPECT_FALSE(BrannockActionStyle::hovered(false, true));
}

TEST(BrannockQuietButtonStyleTest, LookOfEachState) {
  using S = BrannockButtonState;
  struct Row {
    const char* name;
    BrannockButtonState state;
    BrannockQuietLook expected;  // foreground, background, ring, opacity
  };
  const Row rows[] = {
      {"at rest", S{true, false, false, false, false}, {T::ink(), clear, clear, 1}},
      {"hovered", S{true, false, true, false, false}, {T::ink(), T::hover(), clear, 1}},
      {"pressed while hovered", S{true, true, true, false, false}, {T::ink(), T::pressed(), clear, 1}},
      {"focused rings in teal", S{true, false, false, true, false}, {T::ink(), clear, T::teal(), 1}},
      {"destructive", S{true, false, false, false, true}, {T::destructive(), clear, clear, 1}},
      {"disabled: secondary, no fill, no ring, faded",
       S{false, true, true, true, true},
       {T::secondary(), clear, clear, 0.55}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BrannockQuietButtonStyle::look(row.state), row.expected);
    // The switch rows are quiet buttons.
    EXPECT_EQ(BrannockSwitchStyle::look(row.state), row.expected);
  }
  EXPECT_EQ(BrannockQuietButtonStyle::metrics(), (BrannockQuietMetrics{8, 44, 44, 8, 2}));
}

TEST(BrannockQuietButtonStyleTest, HoverFollowsThePointerTheWindowAndTheButtonsPresence) {
  BrannockQuietHover hover;
  hover.pointerOver(false);
  EXPECT_FALSE(hover.hovered()) << "a disabled button never becomes hovered";
  hover.pointerOver(true);
  EXPECT_TRUE(hover.hovered());
  hover.windowActiveChanged(true);
  EXPECT_TRUE(hover.hovered()) << "becoming active keeps the hover";
  hover.windowActiveChanged(false);
  EXPECT_FALSE(hover.hovered()) << "a window that stops being active drops it, pointer still over";

  hover.pointerOver(true);
  hover.pointerLeft();
  EXPECT_FALSE(hover.hovered());
  hover.pointerOver(true);
  hover.disappeared();
  EXPECT_FALSE(hover.hovered());
}

TEST(BrannockCopyButtonTest, TheCopiedLabelHoldsUntilTheTextChanges) {
  BrannockCopyButtonState button("token-1");
  EXPECT_EQ(button.label("Copy", "en-US"), "Copy");

  button.pressed(false);
  EXPECT_EQ(button.label("Copy", "en-US"), "Copy") << "a failed write keeps the title";
  button.pressed(true);
  button.pressed(true);
  EXPECT_TRUE(button.copied());
  EXPECT_EQ(button.label("复制", "zh-CN"), "已复制");
  EXPECT_EQ(button.label("Copy", "en-US"), "Copied");
  EXPECT_EQ(button.label("コピー", "ja-JP"), "コピー済み");
  EXPECT_EQ(button.label("Another title", "en-US"), "Copied") << "a new title alone keeps the copied label";

  button.setText("token-1");
  EXPECT_TRUE(button.copied()) << "the same text is no change";
  button.setText("token-2");
  EXPECT_FALSE(button.copied());
  EXPECT_EQ(button.label("Copy", "en-US"), "Copy");

  BrannockCopyButtonState empty("");
  empty.pressed(true);
  EXPECT_EQ(empty.label("Copy", "en-US"), "Copied") << "an empty text is copied like any other";
}

TEST(BrannockSettingsRowsTest, DetailLinesAndTheSwitchRowsClick) {
  EXPECT_EQ(BrannockSettingsRow::look(""), (BrannockSettingsRowLook{false, T::ink(), T::secondary()}));
  EXPECT_TRUE(BrannockSettingsRow::look("Explains the setting").showsDetail);

  EXPECT_TRUE(BrannockSwitchStyle::clicked(false, true));
  EXPECT_FALSE(BrannockSwitchStyle::clicked(true, true));
  EXPECT_TRUE(BrannockSwitchStyle::clicked(true, false)) << "a disabled row ignores the click";
  EXPECT_FALSE(BrannockSwitchStyle::clicked(false, false));
}

}  // namespace

}  // namespace kw
