#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "backend/session/BackendDelivery.h"
#include "tests/backend/session/DeliveryTesting.h"
#include "tests/fakebackend/FakeDeliveryPlane.h"

namespace kw::testing {
namespace {

const std::string kAstral = "\U0001F600";  // two UTF-16 units

JSONValue attention() {
  return JSONValue::object({{"candidateId", "cand-1"},
                            {"deliveryId", "del-1"},
                            {"generation", "gen_1"},
                            {"kind", "proactive"},
                            {"mode", "check_in"},
                            {"stage", "attention"}});
}

JSONValue playback() {
  JSONValue value = attention();
  JSONValue::Object& members = *value.mutableObject();
  members["stage"] = "playback";
  members["text"] = "Hello there.";
  members["presenceIntent"] = nullptr;
  members["mood"] = nullptr;
  return value;
}

std::string repeated(const std::string& unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

JSONValue waitIds(std::size_t count) {
  JSONValue::Array ids;
  for (std::size_t i = 0; i < count; ++i) ids.emplace_back("wait-" + std::to_string(i));
  return JSONValue(std::move(ids));
}

JSONValue agentWait(JSONValue ids, JSONValue expiresAt) {
  return withMember(withMember(playback(), "mode", "agent_waiting"), "agentWait",
                    JSONValue::object({{"waitIds", std::move(ids)}, {"expiresAt", std::move(expiresAt)}}));
}

JSONValue offer(const std::string& mode, const std::string& capability, const std::string& offerId) {
  return withMember(withMember(playback(), "mode", mode), "capabilityOffer",
                    JSONValue::object({{"capabilityId", capability}, {"offerId", offerId}}));
}

JSONValue bond(JSONValue stage) { return withMember(playback(), "bondStage", std::move(stage)); }

JSONValue bondOf(double previous, double next, const char* stage) {
  return JSONValue::object({{"previousBond", previous}, {"nextBond", next}, {"enteredStage", stage}});
}

JSONValue suggestion(const char* text) { return JSONValue::object({{"text", text}, {"move", "answer"}}); }

// How the reader ends: "" when it reads, else the failure's code ("other"
// for a failure that is no BackendFailure); " unknown" when it claims an
// unknown outcome, which a reader never should.
std::string readOutcome(const JSONValue& value) {
  try {
    BackendDelivery::read(value);
    return "";
  } catch (const BackendFailure& failure) {
    return failure.code() + (failure.outcomeUnknown() ? " unknown" : "");
  } catch (const std::exception&) {
    return "other";
  }
}

struct Case {
  std::string name;
  JSONValue item;
  std::string read;     // the reader's outcome
  std::string problem;  // the page diagnosis, "" for none
};

TEST(DeliveryRecord, ReaderAndDiagnosisAgreeOnEveryItem) {
  const JSONValue bigExpiry(9007199254740992.0);
  const std::vector<Case> cases = {
      // Member sets follow the stage.
      {"attention, its six keys", attention(), "", ""},
      {"attention with text", withMember(attention(), "text", "Hi"), "invalid_domain_response", "unknown_field:text"},
      {"stage queued", withMember(attention(), "stage", "queued"), "invalid_delivery", "invalid_delivery"},
      {"stage a number", withMember(attention(), "stage", 3), "invalid_delivery", "invalid_delivery"},
      {"stage queued with text", withMember(withMember(attention(), "stage", "queued"), "text", "Hi"),
       "invalid_domain_response", "unknown_field:text"},
      {"playback, nine keys", playback(), "", ""},
      {"playback without mood", withoutMember(playback(), "mood"), "invalid_domain_response", "missing_field:mood"},
      {"playback without text and mood", withoutMember(withoutMember(playback(), "mood"), "text"),
       "invalid_domain_response", "missing_field:text"},
      {"empty mood", withMember(playback(), "mood", ""), "invalid_delivery", "invalid_delivery"},
      {"mood outside the intents", withMember(playback(), "mood", "restless"), "", ""},
      {"presence intent of 81 units", withMember(playback(), "presenceIntent", repeated("p", 81)), "invalid_delivery",
       "invalid_delivery"},
      // The first unknown key in code-point order, named only when plain.
      {"two unknown keys", withMember(withMember(attention(), "zeta", 1), "Beta", 1), "invalid_domain_response",
       "unknown_field:Beta"},
      {"unknown key with a space", withMember(attention(), "a b", 1), "invalid_domain_response", "unknown_field:?"},
      {"unknown key with a dot", withMember(attention(), "x.y", 1), "invalid_domain_response", "unknown_field:?"},
      {"unknown key of 65 letters", withMember(attention(), repeated("k", 65), 1), "invalid_domain_response",
       "unknown_field:?"},
      {"unknown key of 64 letters", withMember(attention(), repeated("k", 64), 1), "invalid_domain_response",
       "unknown_field:" + repeated("k", 64)},
      {"unknown key before a missing one", withMember(withoutMember(playback(), "mood"), "extra", 1),
       "invalid_domain_response", "unknown_field:extra"},
      // Items that are no object.
      {"null item", JSONValue(), "invalid_domain_response", "null_item"},
      {"text item", JSONValue("del-1"), "invalid_domain_response", "not_object"},
      // Ids, kind and lengths in UTF-16 units.
      {"candidate id with a dot", withMember(attention(), "candidateId", "cand.1"), "invalid_delivery",
       "invalid_delivery"},
      {"candidate id with a slash", withMember(attention(), "candidateId", "cand/1"), "invalid_delivery",
       "invalid_delivery"},
      {"candidate id with a non-ASCII letter", withMember(attention(), "candidateId", "cand\u00e9"), "invalid_delivery",
       "invalid_delivery"},
      {"candidate id of 128 letters", withMember(attention(), "candidateId", repeated("c", 128)), "", ""},
      {"delivery id of 129 letters", withMember(attention(), "deliveryId", repeated("d", 129)), "invalid_delivery",
       "invalid_delivery"},
      {"generation empty", withMember(attention(), "generation", ""), "invalid_delivery", "invalid_delivery"},
      {"kind unknown", withMember(attention(), "kind", "ambient"), "invalid_delivery", "invalid_delivery"},
      {"mode of 80 units", withMember(attention(), "mode", repeated("m", 80)), "", ""},
      {"mode of 81 units", withMember(attention(), "mode", repeated("m", 81)), "invalid_delivery", "invalid_delivery"},
      {"mode of 40 astral characters", withMember(attention(), "mode", repeated(kAstral, 40)), "", ""},
      {"mode of 40 astral characters and one more", withMember(attention(), "mode", repeated(kAstral, 40) + "m"),
       "invalid_delivery", "invalid_delivery"},
      {"empty mode", withMember(attention(), "mode", ""), "invalid_delivery", "invalid_delivery"},
      {"text of 131072 units", withMember(playback(), "text", repeated("t", 131072)), "", ""},
      {"text of 131073 units", withMember(playback(), "text", repeated("t", 131073)), "invalid_delivery",
       "invalid_delivery"},
      {"text of 65536 astral characters", withMember(playback(), "text", repeated(kAstral, 65536) + "t"),
       "invalid_delivery", "invalid_delivery"},
      {"empty text", withMember(playback(), "text", ""), "invalid_delivery", "invalid_delivery"},
      // Aside intent and claim flag.
      {"aside intent playful", withMember(playback(), "asideIntent", "playful"), "", ""},
      {"aside intent unknown", withMember(playback(), "asideIntent", "happy"), "invalid_delivery", "invalid_delivery"},
      {"aside intent null", withMember(playback(), "asideIntent", nullptr), "invalid_delivery", "invalid_delivery"},
      {"claim flag as text", withMember(playback(), "claimRequired", "true"), "invalid_delivery", "invalid_delivery"},
      {"claim flag null", withMember(playback(), "claimRequired", nullptr), "invalid_delivery", "invalid_delivery"},
      // Agent waits.
      {"agent wait in another mode",
       withMember(playback(), "agentWait", JSONValue::object({{"waitIds", waitIds(1)}, {"expiresAt", 5}})),
       "invalid_delivery", "invalid_delivery"},
      {"agent wait without ids", agentWait(waitIds(0), 5), "invalid_delivery", "invalid_delivery"},
      {"agent wait with 20 ids", agentWait(waitIds(20), 5), "", ""},
      {"agent wait with 21 ids", agentWait(waitIds(21), 5), "invalid_delivery", "invalid_delivery"},
      {"agent wait with a repeated id", agentWait(JSONValue::array({"w", "w"}), 5), "", ""},
      {"agent wait with a bad id", agentWait(JSONValue::array({"w 1"}), 5), "invalid_delivery", "invalid_delivery"},
      {"agent wait expiring at 1.5", agentWait(waitIds(1), 1.5), "invalid_delivery", "invalid_delivery"},
      {"agent wait expiring at -1", agentWait(waitIds(1), -1), "invalid_delivery", "invalid_delivery"},
      {"agent wait expiring at 2^53", agentWait(waitIds(1), bigExpiry), "invalid_delivery", "invalid_delivery"},
      {"agent wait with an extra key",
       withMember(withMember(playback(), "mode", "agent_waiting"), "agentWait",
                  JSONValue::object({{"waitIds", waitIds(1)}, {"expiresAt", 5}, {"host", "x"}})),
       "invalid_domain_response", "invalid_domain_response"},
      {"agent_waiting mode without a wait", withMember(playback(), "mode", "agent_waiting"), "", ""},
      // Capability offers.
      {"recording offer version 1", offer("capability_offer", "recording", "capability_offer:recording:1"), "", ""},
      {"recording offer version 2", offer("capability_offer", "recording", "capability_offer:recording:2"),
       "invalid_delivery", "invalid_delivery"},
      {"music offer version 3", offer("capability_offer", "music", "capability_offer:music:3"), "invalid_delivery",
       "invalid_delivery"},
      {"calendar offer in another mode", offer("greeting", "calendar", "capability_offer:calendar:1"),
       "invalid_delivery", "invalid_delivery"},
      {"offer naming another capability", offer("capability_offer", "calendar", "capability_offer:music:1"),
       "invalid_delivery", "invalid_delivery"},
      // Bond stage.
      {"bond stage", bond(bondOf(10.25, 12.5, "familiar")), "", ""},
      {"bond of 100.5", bond(bondOf(99, 100.5, "familiar")), "invalid_bond_stage", "invalid_bond_stage"},
      {"bond stage panic", bond(bondOf(1, 2, "panic")), "invalid_bond_stage", "invalid_bond_stage"},
      {"bond stage with an extra key", bond(withMember(bondOf(1, 2, "distant"), "at", 1)), "invalid_domain_response",
       "invalid_domain_response"},
      // Reply suggestions keep their own reader's failures.
      {"two suggestions",
       withMember(playback(), "replySuggestions", JSONValue::array({suggestion("a"), suggestion("b")})), "", ""},
      {"one suggestion", withMember(playback(), "replySuggestions", JSONValue::array({suggestion("a")})),
       "invalid_chat_wire", "invalid_chat_wire"},
      {"suggestions that are no objects", withMember(playback(), "replySuggestions", JSONValue::array({1, 2})), "other",
       "invalid_delivery"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readOutcome(c.item), c.read);
    EXPECT_EQ(BackendDelivery::problem(c.item).value_or(""), c.problem);
  }
}

TEST(DeliveryRecord, ReadsEveryFieldAndLeavesAbsentOnesEmpty) {
  const BackendDelivery bare = BackendDelivery::read(attention());
  BackendDelivery expected;
  expected.candidateId = "cand-1";
  expected.deliveryId = "del-1";
  expected.generation = "gen_1";
  expected.kind = "proactive";
  expected.mode = "check_in";
  expected.stage = "attention";
  EXPECT_EQ(bare, expected);

  JSONValue full = offer("capability_offer", "calendar", "capability_offer:calendar:2");
  full = withMember(full, "mood", "sulky");
  full = withMember(full, "asideIntent", "warm");
  full = withMember(full, "claimRequired", true);
  full = withMember(full, "bondStage", bondOf(41.5, 42, "tsundere"));
  full = withMember(full, "replySuggestions", JSONValue::array({suggestion(" a "), suggestion("b")}));
  const BackendDelivery read = BackendDelivery::read(full);
  EXPECT_EQ(read.stage, "playback");
  EXPECT_TRUE(read.claimRequired);
  EXPECT_EQ(read.text, "Hello there.");
  EXPECT_EQ(read.presenceIntent, std::nullopt);
  EXPECT_EQ(read.mood, "sulky");
  EXPECT_EQ(read.asideIntent, "warm");
  EXPECT_EQ(read.capabilityOffer, (BackendCapabilityOffer{"calendar", "capability_offer:calendar:2"}));
  EXPECT_EQ(read.bondStage, (BackendBondStage{41.5, 42, "tsundere"}));
  ASSERT_TRUE(read.replySuggestions);
  EXPECT_EQ(read.replySuggestions->front().text, " a ");
  EXPECT_EQ(read.agentWait, std::nullopt);
  EXPECT_FALSE(BackendDelivery::read(playback()).claimRequired);

  const BackendDelivery waiting = BackendDelivery::read(agentWait(JSONValue::array({"w2", "w1", "w2"}), 7));
  EXPECT_EQ(waiting.agentWait, (BackendAgentWait{{"w2", "w1", "w2"}, 7}));
}

TEST(DeliveryRecord, OnlyTheFiveKnownOffersAreValid) {
  const std::vector<std::pair<BackendCapabilityOffer, bool>> offers = {
      {{"calendar", "capability_offer:calendar:1"}, true},   {{"calendar", "capability_offer:calendar:2"}, true},
      {{"music", "capability_offer:music:1"}, true},         {{"music", "capability_offer:music:2"}, true},
      {{"recording", "capability_offer:recording:1"}, true}, {{"recording", "capability_offer:recording:2"}, false},
      {{"music", "capability_offer:music:3"}, false},        {{"music", "capability_offer:music:01"}, false},
      {{"screen", "capability_offer:screen:1"}, false},      {{"Music", "capability_offer:Music:1"}, false},
      {{"music", "capability_offer:music:1 "}, false},       {{"music", "capability_offer:calendar:1"}, false},
  };
  for (const auto& [candidate, valid] : offers) EXPECT_EQ(candidate.isValid(), valid) << candidate.offerId;
}

TEST(DeliveryRecord, TheFakeBackendsQueueReads) {
  for (JSONValue item : fake::FakeDeliveryPlane::sampleDeliveries()) {
    item = withMember(item, "generation", "gen_1");
    EXPECT_EQ(BackendDelivery::problem(item), std::nullopt) << item.text("deliveryId", "");
  }
}

}  // namespace
}  // namespace kw::testing
