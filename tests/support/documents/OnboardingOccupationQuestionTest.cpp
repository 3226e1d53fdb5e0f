#include "support/documents/OnboardingOccupationQuestion.h"

#include <gtest/gtest.h>

#include "support/documents/ClientData.h"
#include "support/documents/ClientDataTexts.h"
#include "tests/support/documents/DocumentFixtures.h"

namespace kw {
namespace {

TEST(OnboardingOccupationQuestionTest, DocumentFields) {
  const OnboardingOccupationQuestion& q = ClientData::onboardingOccupation();
  EXPECT_EQ(q.capability, "onboarding.occupation");
  EXPECT_EQ(q.continueLabel, "就这些");
  EXPECT_EQ(q.skipLabel, "以后再说");
  EXPECT_EQ(q.memory, "平时在电脑上主要忙：%@");
  EXPECT_EQ(q.otherMaxLength, 80);
  EXPECT_EQ(q.separators.at("en-US"), ", ");
  EXPECT_EQ(q.separators.at("ja-JP"), "、");
  ASSERT_EQ(q.options.size(), 8u);
  for (const auto& option : q.options) EXPECT_EQ(option.freeText, option.key == "other") << option.key;
}

TEST(OnboardingOccupationQuestionTest, OrderedAndReplyKey) {
  const OnboardingOccupationQuestion& q = ClientData::onboardingOccupation();
  using Keys = std::vector<std::string>;
  EXPECT_EQ(q.ordered({"other", "coding", "study"}), (Keys{"study", "coding", "other"}));
  EXPECT_EQ(q.ordered({"coding", "gardening"}), Keys{"coding"});
  EXPECT_EQ(q.ordered({}), Keys{});

  struct Case {
    std::optional<std::set<std::string>> chosen;
    std::string expected;
  };
  const Case cases[] = {
      {std::set<std::string>{"play"}, "真是的，原来是来玩的……那我就在旁边看着吧。"},
      {std::set<std::string>{"play", "gardening"}, "真是的，原来是来玩的……那我就在旁边看着吧。"},
      {std::set<std::string>{"play", "work"}, q.multipleReply},
      {std::set<std::string>{}, q.multipleReply},
      {std::set<std::string>{"gardening"}, q.multipleReply},
      {std::nullopt, q.skipReply},
  };
  for (const Case& c : cases) EXPECT_EQ(q.replyKey(c.chosen), c.expected);
}

TEST(OnboardingOccupationQuestionTest, EveryFieldIsRequired) {
  for (const char* key : {"capability", "continue", "separators", "otherMaxLength"}) {
    SCOPED_TRACE(key);
    std::string text =
        testing::changedDocument(client_data_text::onboardingOccupation, [&](JSONValue::Object& o) { o.erase(key); });
    EXPECT_THROW(ClientData::decodeOnboardingOccupation(text), ClientDataError);
  }
  std::string noFreeText = testing::changedDocument(client_data_text::onboardingOccupation, [](JSONValue::Object& o) {
    (*o["options"].mutableArray())[2].mutableObject()->erase("freeText");
  });
  EXPECT_THROW(ClientData::decodeOnboardingOccupation(noFreeText), ClientDataError);
  std::string fractionalLimit = testing::changedDocument(client_data_text::onboardingOccupation,
                                                         [](JSONValue::Object& o) { o["otherMaxLength"] = 80.5; });
  EXPECT_THROW(ClientData::decodeOnboardingOccupation(fractionalLimit), ClientDataError);
}

}  // namespace
}  // namespace kw
