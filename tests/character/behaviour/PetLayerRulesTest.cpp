#include <cmath>

#include <gtest/gtest.h>

#include "character/behaviour/PetBodyRules.h"
#include "character/behaviour/PetInteractionRecords.h"
#include "character/behaviour/PetSurroundingsRecords.h"
#include "support/json/JSON.h"
#include "tests/character/behaviour/PetBodyRulesFixture.h"

namespace kw {

namespace {

TEST(PetNodOffPose, FollowsSinkWakeAndSettle) {
  PetNodOffRules rules;
  rules.period = 4;
  rules.sinkDuration = 1;
  rules.wakeDuration = 0.5;
  rules.settleDuration = 1;
  rules.sinkY = -0.3;
  rules.wakeY = 0.1;
  rules.sinkEyes = 0.2;
  rules.wakeEyes = 1.2;
  const struct {
    double t, y, eyes;
  } cases[] = {{0, 0, 1}, {1, -0.3, 0.2}, {3, 0, 1}, {3.7, 0, 1}, {4, 0, 1}, {5, -0.3, 0.2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const auto [y, eyes] = petNodOffPose(rules, c.t);
    EXPECT_NEAR(y, c.y, 1e-12);
    EXPECT_NEAR(eyes, c.eyes, 1e-12);
  }
  EXPECT_NEAR(petNodOffPose(rules, 1.25).second, 0.7, 1e-12);  // waking eyes are linear
}

TEST(PetMeshRules, WritesBothSectionsUnchangedForTheEngine) {
  auto rules = PetBodyRules::decode(behaviourtest::smallDocument());
  rules->meshStickers.items["star"] = PetMeshStickerItem{{1, 2, 3}, 0.5, 0.25, 1e-5, 90};
  PetMeshRules mesh{rules->reshapes, rules->meshStickers};
  const kw::JSONValue text = kw::parseJSON(mesh.json());
  ASSERT_TRUE(text.isObject());
  EXPECT_EQ(text.dictionary().size(), 2u);
  // Read back with the same decoders, the records are equal: extra items
  // and every mood entry travel unchanged.
  EXPECT_EQ(PetReshapeRules::decode(*text.find("reshapes"), "reshapes"), rules->reshapes);
  EXPECT_EQ(PetMeshStickerRules::decode(*text.find("meshStickers"), "meshStickers"), rules->meshStickers);

  mesh.reshapes.droop = std::nan("");
  EXPECT_THROW(mesh.json(), kw::JSONError);

  const auto reshapes = petZeroReshapes();
  ASSERT_EQ(reshapes.size(), 15u);
  for (auto key : petReshapeKeys()) EXPECT_EQ(reshapes.at(std::string(key)), 0);
  const auto stickers = petZeroMeshStickers();
  ASSERT_EQ(stickers.size(), 5u);
  EXPECT_EQ(petMeshStickerNames()[0], "sweat");
  EXPECT_EQ(petReshapeKeys()[14], "browRightFlat");
}

TEST(PetLayerRecords, InputsDecodeWithTheirOptionalMembers) {
  const auto empty = PetInteractionInput::decode(kw::parseJSON("{}"));
  EXPECT_FALSE(empty.carry || empty.speech || empty.tapped || empty.coaxTurn);
  const auto carried = PetInteractionInput::decode(kw::parseJSON(R"({"carry": {"active": true, "speed": 3}})"));
  ASSERT_TRUE(carried.carry);
  EXPECT_FALSE(carried.carry->fast);
  EXPECT_THROW(PetInteractionInput::decode(kw::parseJSON(R"({"speech": {"active": true, "lip": 0.2}})")),
               PetDecodingError);

  const char* surroundings =
      R"({"typing": true, "idleSeconds": 3, "hour": 22.5, "face": {"x": 1, "y": 2}, "toward": -1,
          "cursorNear": false, "cursorInRange": true, "followMouse": true, "dozing": false})";
  const auto input = PetSurroundingsInput::decode(kw::parseJSON(surroundings));
  EXPECT_EQ(input.face, (PetPoint{1, 2}));
  EXPECT_FALSE(input.workPoint || input.blocked || input.returnedAfterSeconds);
  EXPECT_THROW(PetSurroundingsInput::decode(kw::parseJSON(R"({"typing": true})")), PetDecodingError);

  PetCursorState state;
  state.persona = "cool-tsun";
  state.leftAt = 2.5;
  const kw::JSONValue encoded = state.encode();
  EXPECT_EQ(encoded.find("since"), nullptr);
  EXPECT_EQ(PetCursorState::decode(encoded), state);
}

}  // namespace

}  // namespace kw
