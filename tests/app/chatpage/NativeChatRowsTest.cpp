#include "app/chatpage/NativeChatRows.h"

#include <gtest/gtest.h>

#include "support/json/JSON.h"

namespace kw {

namespace {

const std::string kHeads = "images/brannock-sprites/mood-heads/";

TEST(NativeChatRowsTest, HeadSideAndMenu) {
  struct Case {
    const char* item;
    bool userSide;
    std::optional<std::string> head;
    bool readAloud;
  };
  const Case cases[] = {
      {R"({"role": "assistant", "presenceIntent": "  MENACING \n"})", false, kHeads + "sulking.png", true},
      {R"({"role": "assistant", "presenceIntent": "whining"})", false, kHeads + "hurt.png", true},
      {R"({"role": "assistant", "presenceIntent": "grumpy"})", false, kHeads + "neutral.png", true},
      {R"({"role": "assistant", "presenceIntent": "curious"})", false, kHeads + "curious.png", true},
      // An empty message object: the fields come from the item itself.
      {R"({"message": {}, "role": "assistant", "presenceIntent": "warm"})", false, kHeads + "warm.png", true},
      // Role-less and system messages: the character's side, the drawn
      // neutral avatar, no reading aloud.
      {R"({"text": "x"})", false, std::nullopt, false},
      {R"({"role": "system", "text": "x"})", false, std::nullopt, false},
      {R"({"role": "user", "text": "x"})", true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const NativeChatRowPresentation row = nativeChatRowPresentation(parseJSON(c.item), true, true);
    EXPECT_EQ(row.userSide, c.userSide) << c.item;
    EXPECT_EQ(row.showsAvatar, !c.userSide) << c.item;
    EXPECT_EQ(row.moodHeadPath, c.head) << c.item;
    EXPECT_EQ(row.offersReadAloud, c.readAloud) << c.item;
  }
  // Inside a run the column stays blank; without the application's reader
  // there is nothing to read aloud with.
  const JSONValue reply = parseJSON(R"({"role": "assistant", "text": "x"})");
  EXPECT_EQ(nativeChatRowPresentation(reply, false, true), (NativeChatRowPresentation{false, false, std::nullopt, true}));
  EXPECT_FALSE(nativeChatRowPresentation(reply, true, false).offersReadAloud);
}

TEST(NativeChatRowsTest, SpokenRowFollowsTheReveal) {
  const JSONValue last = parseJSON(R"({"role": "assistant", "text": "Hello there [quietly]"})");
  using Form = NativeSpokenRowForm;
  EXPECT_EQ(nativeSpokenRowDisplay(last, {}).form, Form::whole);
  EXPECT_EQ(nativeSpokenRowDisplay(last, {"Hello there [quietly]", "", ""}).form, Form::typing);
  EXPECT_EQ(nativeSpokenRowDisplay(last, {"Hello there [quietly]", "Hel", ""}),
            (NativeSpokenRowDisplay{Form::revealing, "Hel", ""}));
  EXPECT_EQ(nativeSpokenRowDisplay(last, {"Hello there [quietly]", "Hello there", "quiet"}),
            (NativeSpokenRowDisplay{Form::revealing, "Hello there", "quiet"}));
  EXPECT_EQ(nativeSpokenRowDisplay(last, {"Another reply", "Ano", ""}).form, Form::whole);
}

TEST(NativeChatRowsTest, SpokenTextMatching) {
  const std::vector<JSONValue> items = {
      parseJSON(R"({"role": "assistant", "text": "good  morning\tto you"})"),
      parseJSON(R"({"role": "user", "text": "only the user said this"})"),
      parseJSON(R"({"role": "assistant", "text": "good morning to you!"})"),
  };
  // Exact after normalising wins over the newer message that contains it.
  EXPECT_EQ(nativeChatIndexForSpokenText("  good   morning\nto you \n", items), 0u);
  const std::vector<JSONValue> newerOnly(items.begin() + 1, items.end());
  EXPECT_EQ(nativeChatIndexForSpokenText("good morning to you", newerOnly), 1u);
  EXPECT_EQ(nativeChatIndexForSpokenText("only the user said this", items), std::nullopt);
  EXPECT_EQ(nativeChatIndexForSpokenText(" \n\u3000", items), std::nullopt);
  EXPECT_EQ(nativeChatIndexForSpokenText("Good morning", items), std::nullopt);  // case must match
}

TEST(NativeChatRowsTest, QuoteTitleCountsCharacters) {
  EXPECT_EQ(nativeChatQuoteTitle("abcdefghijklmnopqrstuvwxyz0123"), "abcdefghijklmnopqrstuvwx");
  // 23 letters, then an emoji of several scalars and an accented letter.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  EXPECT_EQ(nativeChatQuoteTitle("abcdefghijklmnopqrstuvw" + family + "e\u0301z"),
            "abcdefghijklmnopqrstuvw" + family);
}

TEST(NativeChatRowsTest, SystemIconAndTypingDots) {
  EXPECT_EQ(nativeBrannockSystemIcon(parseJSON(R"({"tone": "character"})")), "heart");
  EXPECT_EQ(nativeBrannockSystemIcon(parseJSON(R"({"tone": "error"})")), "checkmark");
  for (int dot = 0; dot < 3; ++dot) EXPECT_EQ(nativeChatTypingDotOpacity(dot, 12.3, true), 0.65);
  EXPECT_DOUBLE_EQ(nativeChatTypingDotOpacity(0, 3.14159265358979 / 10, false), 1.0);  // sin = 1
  EXPECT_DOUBLE_EQ(nativeChatTypingDotOpacity(0, 0, false), 0.35);
}

}  // namespace

}  // namespace kw
