#include <gtest/gtest.h>

#include "DirectorFixture.h"
#include "character/director/PetSpeechExpressions.h"

namespace kw {

namespace {

std::shared_ptr<PetBodyRules> speechRules(std::int64_t maximum = 2) {
  auto rules = directortest::editableRules();
  auto& speech = rules->expressionRules.speech;
  speech.maximum = maximum;
  speech.shortExclamation = 3;
  speech.punctuation = {{"ellipsis", "E"}, {"question", "Q"}, {"exclaim", "X"}, {"startled", "S"}};
  PetExpressionSpeechWord no;
  no.action = "NO";
  no.en = {"no"};
  PetExpressionSpeechWord um;
  um.action = "UM";
  um.en = {"um"};
  um.hesitant = true;
  um.repeated = std::map<std::string, std::vector<std::string>>{{"en", {"um, um"}}};
  PetExpressionSpeechWord yes;
  yes.action = "YES";
  yes.en = {"yes"};
  speech.words = {no, um, yes};
  rules->expressionRules.sadMoods = {"sad"};
  return rules;
}

using Result = std::vector<std::pair<std::string, double>>;

}  // namespace

TEST(PetSpeechExpressions, Table) {
  auto rules = speechRules();
  struct Case {
    std::string text;
    std::string mood;
    Result expected;
  };
  const std::vector<Case> cases = {
      {"Hmm... okay.", "neutral", {{"E", 3.0 / 12}}},
      {"Really?", "neutral", {{"Q", 6.0 / 7}}},
      {"Wow!", "neutral", {{"S", 0}}},
      {"Amazing!", "neutral", {{"X", 7.0 / 8}}},
      {"Ok. Wow!", "neutral", {{"X", 7.0 / 8}}},
      {"I know nothing.", "neutral", {}},
      {"no way", "neutral", {{"NO", 0}}},
      {"oh, no!", "neutral", {{"NO", 4.0 / 7}, {"X", 6.0 / 7}}},
      {"yes yes. yes", "neutral", {{"YES", 0}, {"YES", 9.0 / 12}}},
      {"Hmm...", "sad", {{"E", 3.0 / 6}}},
      {"um, um, yes", "neutral", {{"UM", 0}, {"YES", 8.0 / 11}}},
      {"Um... yes", "neutral", {{"UM", 0}, {"E", 2.0 / 9}}},
      {"", "neutral", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(petSpeechExpressions(*rules, c.text, c.mood), c.expected) << c.text;
}

TEST(PetSpeechExpressions, MaximumPerSentenceAndSadEllipsis) {
  auto one = speechRules(1);
  EXPECT_EQ(petSpeechExpressions(*one, "yes?", "neutral"), (Result{{"YES", 0}}));
  auto sad = speechRules();
  sad->expressionRules.speech.punctuation["sadEllipsis"] = "SAD";
  EXPECT_EQ(petSpeechExpressions(*sad, "Hmm...", "sad"), (Result{{"SAD", 0.5}}));
  EXPECT_EQ(petSpeechExpressions(*sad, "Hmm...", "neutral"), (Result{{"E", 0.5}}));
}

}  // namespace kw
