#include "app/surface/NativePetPolicyRules.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <system_error>

#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {

namespace {

// The smallest document that loads, with an extra behaviour key in every
// section that the policy must ignore.
constexpr const char* minimalRules = R"({
  "schemaVersion": 3,
  "typing": {"seconds": 6, "sampleInterval": 1.5, "interval": 1.6},
  "touch": {"tapReactionMoods": ["warm"], "winkEvery": {"cool-tsun": 3}, "defaultWinkEvery": 1, "extra": true},
  "coax": {"taps": {"cool-tsun": 4, "boyish": 2}, "peek": {"persona": "cool-tsun"}},
  "doze": {
    "thresholds": {"neutral": 600, "calm": 60, "excited": null},
    "night": {"start": 0, "end": 6, "maximum": 120, "extra": 1},
    "yawnLead": 4, "yawnAction": "yawn", "minimumInterval": 900
  },
  "reactions": {"tap": {"d": 1.4, "by": {}}, "wake": {"d": 0.5}}
})";

class PolicyRulesFile : public ::testing::Test {
 protected:
  using Path = std::initializer_list<const char*>;

  kw::JSONValue document = kw::parseJSON(minimalRules);

  // The object holding the last key of `path`.
  kw::JSONValue::Object& parentOf(Path path) {
    kw::JSONValue* node = &document;
    auto key = path.begin();
    for (; key + 1 != path.end(); ++key) node = &node->mutableObject()->at(*key);
    return *node->mutableObject();
  }
  void set(Path path, kw::JSONValue value) { parentOf(path)[*(path.end() - 1)] = std::move(value); }
  void remove(Path path) { parentOf(path).erase(std::string(*(path.end() - 1))); }

  NativePetPolicyRules load() {
    const auto file = folder / "pet-body.json";
    kw::testing::writeFile(file, kw::writeJSON(document));
    return NativePetPolicyRules::load(file);
  }

  kw::testing::TemporaryFolder folder;
};

TEST_F(PolicyRulesFile, LoadsListedKeysAndIgnoresTheRest) {
  const NativePetPolicyRules rules = load();
  EXPECT_EQ(rules.typing.seconds, 6);
  EXPECT_EQ(rules.typing.sampleInterval, 1.5);
  EXPECT_EQ(rules.touch.tapReactionMoods, std::vector<std::string>{"warm"});
  EXPECT_EQ(rules.coax.taps.at("cool-tsun"), 4);
  EXPECT_EQ(rules.doze.thresholds.at("excited"), std::nullopt);
  EXPECT_EQ(rules.doze.yawnAction, "yawn");
  EXPECT_EQ(rules.reactions.at("tap").d, 1.4);
  EXPECT_EQ(rules.reactions.size(), 2u);
}

// Each breaks one invariant, or sets a surroundings period the timer cannot
// repeat at.
TEST_F(PolicyRulesFile, RefusesRulesThatBreakAnInvariant) {
  struct Case {
    const char* name;
    Path path;
    kw::JSONValue value;
  };
  const Case cases[] = {
      {"default wink 0", {"touch", "defaultWinkEvery"}, 0},
      {"persona wink 0", {"touch", "winkEvery", "boyish"}, 0},
      {"coax of one tap", {"coax", "taps", "amaenbo"}, 1},
      {"no coax fallback", {"coax", "taps"}, kw::JSONValue::object({{"boyish", 2}})},
      {"no coax taps", {"coax", "taps"}, kw::JSONValue::object({})},
      {"no neutral threshold", {"doze", "thresholds"}, kw::JSONValue::object({{"calm", 60}})},
      {"yawn lead 0", {"doze", "yawnLead"}, 0},
      {"negative yawn lead", {"doze", "yawnLead"}, -1.0},
      {"sample interval 0", {"typing", "sampleInterval"}, 0},
      {"negative sample interval", {"typing", "sampleInterval"}, -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document = kw::parseJSON(minimalRules);
    set(c.path, c.value);
    try {
      load();
      ADD_FAILURE() << "loaded";
    } catch (const kw::JSONRecordError& error) {
      EXPECT_EQ(error.kind(), kw::JSONRecordError::Kind::dataCorrupted);
      EXPECT_EQ(error.path(), "");
      EXPECT_STREQ(error.what(), "Invalid pet body policy rules");
    }
  }
}

TEST_F(PolicyRulesFile, LooseValuesOutsideTheInvariantsLoad) {
  set({"doze", "night", "start"}, 30);
  set({"doze", "thresholds", "calm"}, -5);
  set({"doze", "minimumInterval"}, -1);
  set({"touch", "winkEvery"}, kw::JSONValue::object({}));
  set({"doze", "thresholds", "neutral"}, nullptr);
  EXPECT_NO_THROW(load());
}

TEST_F(PolicyRulesFile, RefusesMissingKeysAndWrongTypes) {
  struct Case {
    const char* name;
    Path path;
    std::optional<kw::JSONValue> value;  // absent: remove the key
  };
  const Case cases[] = {
      {"no typing", {"typing"}, std::nullopt},
      {"no touch", {"touch"}, std::nullopt},
      {"no coax", {"coax"}, std::nullopt},
      {"no doze", {"doze"}, std::nullopt},
      {"no reactions", {"reactions"}, std::nullopt},
      {"no seconds", {"typing", "seconds"}, std::nullopt},
      {"no tap moods", {"touch", "tapReactionMoods"}, std::nullopt},
      {"no night end", {"doze", "night", "end"}, std::nullopt},
      {"no yawn action", {"doze", "yawnAction"}, std::nullopt},
      {"no minimum interval", {"doze", "minimumInterval"}, std::nullopt},
      {"reaction without d", {"reactions", "wake"}, kw::JSONValue::object({})},
      {"null outside thresholds", {"doze", "yawnLead"}, nullptr},
      {"fractional hour", {"doze", "night", "start"}, 1.5},
      {"fractional wink", {"touch", "winkEvery", "cool-tsun"}, 2.5},
      {"text taps", {"coax", "taps", "cool-tsun"}, "4"},
      {"text threshold", {"doze", "thresholds", "calm"}, "60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document = kw::parseJSON(minimalRules);
    if (c.value) {
      set(c.path, *c.value);
    } else {
      remove(c.path);
    }
    try {
      load();
      ADD_FAILURE() << "loaded";
    } catch (const kw::JSONRecordError& error) {
      // The decoder's own error, naming the value, not the invariant check.
      EXPECT_NE(error.path(), "") << error.what();
      EXPECT_STRNE(error.what(), "Invalid pet body policy rules");
    }
  }
}

TEST_F(PolicyRulesFile, ReadAndParseFailuresPropagate) {
  EXPECT_THROW(NativePetPolicyRules::load(folder / "absent.json"), std::system_error);
  kw::testing::writeFile(folder / "broken.json", "{\"typing\": ");
  EXPECT_THROW(NativePetPolicyRules::load(folder / "broken.json"), kw::JSONError);
}

TEST_F(PolicyRulesFile, DozeThresholdWithNightCap) {
  const NativePetPolicyRules rules = load();
  struct Case {
    std::optional<std::string> mood;
    int hour;
    std::optional<double> threshold;
  };
  const Case cases[] = {
      {"calm", 3, 60},     {"calm", 12, 60},        {std::nullopt, 0, 120},       {"unknown", 5, 120},
      {"unknown", 6, 600}, {std::nullopt, 23, 600}, {"excited", 2, std::nullopt}, {"excited", 12, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules.dozeThreshold(c.mood, c.hour), c.threshold) << c.mood.value_or("(none)") << " at " << c.hour;
  }

  // A window that would wrap past midnight, or an empty one, never caps.
  for (auto [start, end] : {std::pair{22, 6}, std::pair{4, 4}}) {
    NativePetPolicyRules wrapped = rules;
    wrapped.doze.night.start = start;
    wrapped.doze.night.end = end;
    for (int hour : {0, 4, 5, 22, 23}) EXPECT_EQ(wrapped.dozeThreshold("neutral", hour), 600) << hour;
  }
}

TEST_F(PolicyRulesFile, CoaxStepsThroughFourTaps) {
  const NativePetPolicyRules rules = load();
  struct Case {
    std::optional<std::string> persona;
    int tap;
    std::optional<double> turn;
    std::optional<std::string> outcome;
  };
  const Case cases[] = {
      {"cool-tsun", 1, 1.0, "coax_turned_away"},
      {"cool-tsun", 2, 2.0 / 3, "coax_step"},
      {"cool-tsun", 3, 1.0 / 3, "coax_step"},
      {"cool-tsun", 4, 0.0, "coax_won"},
      {"cool-tsun", 5, 0.0, "coax_step"},
      {"unlisted", 4, 0.0, "coax_won"},
      {std::nullopt, 4, 0.0, "coax_won"},
      {"boyish", 2, 0.0, "coax_won"},
      {"boyish", 1, 1.0, "coax_turned_away"},
      {"cool-tsun", 0, std::nullopt, std::nullopt},
      {"cool-tsun", -3, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.persona.value_or("(none)") + " tap " + std::to_string(c.tap));
    const auto step = rules.coaxStep(c.persona, c.tap);
    ASSERT_EQ(step.turn.has_value(), c.turn.has_value());
    if (c.turn) {
      EXPECT_DOUBLE_EQ(*step.turn, *c.turn);
    }
    EXPECT_EQ(step.outcome, c.outcome);
  }
}

TEST_F(PolicyRulesFile, WinkStepCountsOnlyForOwnIntervals) {
  set({"touch", "winkEvery", "boyish"}, 1);  // listed with the default value
  NativePetPolicyRules rules = load();
  struct Case {
    std::optional<std::string> persona;
    int count;
    int next;
    bool wink;
  };
  const Case cases[] = {
      {"cool-tsun", 0, 1, false}, {"cool-tsun", 1, 2, false}, {"cool-tsun", 2, 3, true},  {"cool-tsun", 5, 6, true},
      {"boyish", 7, 7, true},     {"amaenbo", 2, 2, true},    {std::nullopt, 4, 4, true},
  };
  for (const Case& c : cases) {
    const auto step = rules.winkStep(c.persona, c.count);
    EXPECT_EQ(step.count, c.next) << c.persona.value_or("(none)") << " " << c.count;
    EXPECT_EQ(step.wink, c.wink) << c.persona.value_or("(none)") << " " << c.count;
  }

  rules.touch.winkEvery.clear();
  for (const char* persona : {"cool-tsun", "boyish"}) {
    const auto step = rules.winkStep(std::string(persona), 2);
    EXPECT_EQ(step.count, 2);
    EXPECT_TRUE(step.wink);
  }
}

TEST(ShippedPolicyRules, LoadAndWinACoaxWithAtLeastTwoTaps) {
  const auto rules = NativePetPolicyRules::load(std::filesystem::path(KW_RESOURCES_DIR) / "pet-body/pet-body.json");
  for (const auto& [persona, taps] : rules.coax.taps) {
    EXPECT_GE(taps, 2) << persona;
    EXPECT_EQ(rules.coaxStep(persona, taps).outcome, "coax_won") << persona;
  }
  EXPECT_TRUE(rules.reactions.contains("tap"));
  EXPECT_GT(rules.typing.sampleInterval, 0);
}

}  // namespace

}  // namespace kw
