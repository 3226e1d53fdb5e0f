#include "app/home/NativeMatterDayRow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/json/JSON.h"

namespace kw {

namespace {

TEST(NativeMatterDayRowTest, BlockerChipsAndTheirColours) {
  BrannockColor faintWarning = BrannockTheme::warning();
  faintWarning.alpha *= 0.1;
  const BrannockColor quietText = BrannockTheme::secondary();
  const BrannockColor quietFill = BrannockTheme::inset();
  struct Case {
    const char* thing;
    std::optional<std::string> text;
    BrannockColor textColor;
    BrannockColor fill;
  };
  const std::vector<Case> cases = {
      {R"({"blockerTag":"waiting_result"})", "Results pending", quietText, quietFill},
      {R"({"blockerTag":"waiting_others"})", "Waiting on others", quietText, quietFill},
      {R"({"blockerTag":"needs_decision"})", "Decision needed", BrannockColor::white(), BrannockTheme::action()},
      {R"({"blockerTag":"stuck"})", "Stuck", BrannockTheme::warning(), faintWarning},
      {R"({"blockerTag":"wrapping_up"})", "Wrapping up", quietText, quietFill},
      // A tag this build does not know: the quiet pair and the key itself.
      {R"({"blockerTag":"on_fire"})", "matterDay.blocker.on_fire", quietText, quietFill},
      {R"({"blockerTag":""})", std::nullopt, {}, {}},
      {R"({"blockerTag":null})", std::nullopt, {}, {}},
      {R"({"blockerTag":3})", std::nullopt, {}, {}},
      {R"({})", std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thing);
    const auto chip = nativeMatterDayBlocker(parseJSON(c.thing), "en-US");
    ASSERT_EQ(chip.has_value(), c.text.has_value());
    if (!chip) continue;
    EXPECT_EQ(chip->key, "matterDay.blocker." + parseJSON(c.thing).text("blockerTag", ""));
    EXPECT_EQ(chip->text, *c.text);
    EXPECT_EQ(chip->textColor, c.textColor);
    EXPECT_EQ(chip->fill, c.fill);
  }
  EXPECT_EQ(nativeMatterDayBlocker(parseJSON(R"({"blockerTag":"stuck"})"), "zh-CN")->text, "卡住了");
}

TEST(NativeMatterDayRowTest, TimeTags) {
  struct Case {
    const char* thing;
    const char* language;
    std::string tag;
  };
  const std::vector<Case> cases = {
      {R"({"timeTag":{"kind":"paused","days":3}})", "en-US", "On hold for 3 days"},
      {R"({"timeTag":{"kind":"paused","days":2.9}})", "en-US", "On hold for 2 days"},
      {R"({"timeTag":{"kind":"paused","days":3}})", "zh-CN", "搁了 3 天"},
      {R"({"timeTag":{"kind":"paused"}})", "en-US", ""},
      {R"({"timeTag":{"kind":"paused","days":"3"}})", "en-US", ""},
      // Beyond any integer: no tag rather than a wrapped count.
      {R"({"timeTag":{"kind":"paused","days":1e300}})", "en-US", ""},
      {R"({"timeTag":{"kind":"continued"}})", "en-US", "From yesterday"},
      {R"({"timeTag":{"kind":"continued","days":4}})", "ja-JP", "昨日から継続"},
      {R"({"timeTag":{"kind":"later","days":4}})", "en-US", ""},
      {R"({"timeTag":null})", "en-US", ""},
      {R"({})", "en-US", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thing);
    EXPECT_EQ(nativeMatterDayTimeTag(parseJSON(c.thing), c.language), c.tag);
  }
}

TEST(NativeMatterDayRowTest, CompactAgainstRoomy) {
  const JSONValue thing = parseJSON(
      R"({"name":"Draft","checkpoint":"one\ntwo\nthree","blockerTag":"stuck","timeTag":{"kind":"continued"}})");

  const NativeMatterDayRow compact = nativeMatterDayRow(thing, true, "design", true, "en-US");
  EXPECT_EQ(compact.tagText, "design");
  EXPECT_EQ(compact.checkpointMaxLines, 1);
  EXPECT_EQ(compact.checkpoint, "one\ntwo\nthree");
  EXPECT_TRUE(compact.blocker);
  EXPECT_EQ(compact.timeTag, "From yesterday");

  // The roomy form never shows the tag text.
  const NativeMatterDayRow roomy = nativeMatterDayRow(thing, false, "design", true, "en-US");
  EXPECT_EQ(roomy.tagText, "");
  EXPECT_EQ(roomy.checkpointMaxLines, 2);
  EXPECT_EQ(roomy.name, "Draft");

  // Where blockers do not show (days that are not featured), no chip.
  EXPECT_FALSE(nativeMatterDayRow(thing, true, "", false, "en-US").blocker);
  EXPECT_EQ(nativeMatterDayRow(thing, true, "", false, "en-US").tagText, "");

  // Mistyped members show nothing in their place.
  const NativeMatterDayRow bare = nativeMatterDayRow(parseJSON(R"({"name":4,"checkpoint":null})"), true, "", true, "en-US");
  EXPECT_EQ(bare.name, "");
  EXPECT_EQ(bare.checkpoint, "");
  EXPECT_FALSE(bare.blocker);
  EXPECT_EQ(bare.timeTag, "");
}

}  // namespace

}  // namespace kw
