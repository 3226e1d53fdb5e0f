#include <gtest/gtest.h>

#include "character/behaviour/PetBodyRules.h"
#include "character/behaviour/PetLimbActions.h"
#include "support/json/JSON.h"
#include "tests/character/behaviour/PetBodyRulesFixture.h"

namespace kw {

namespace {

// The documents the program ships must load, and every name that the
// director and the layers rely on must resolve.
TEST(ShippedDocuments, BodyRulesLoadAndReportTheLoad) {
  const std::string path = behaviourtest::resourcePath("pet-body/pet-body.json");
  auto rules = PetBodyRules::load(path);
  const auto& event = rules->bodyRulesEvent;
  EXPECT_EQ(event.event, "pet.rules");
  EXPECT_EQ(event.level, "info");
  EXPECT_EQ(event.status, "loaded");
  EXPECT_EQ(event.kind, "schema:4");
  EXPECT_EQ(event, NativePetBodyEvent::rules(behaviourtest::readText(path), "loaded", 4, std::nullopt));

  // Every intensity the backend reports, and a face for every mood.
  for (const char* intensity : {"soft", "medium", "strong", "vivid"}) EXPECT_EQ(rules->intensity.count(intensity), 1u);
  EXPECT_EQ(rules->moods().size(), 20u);

  // Reaction face blends are not compiled by loading; ours are valid anyway.
  for (const auto& [name, reaction] : rules->reactions) {
    for (const auto& [persona, curve] : reaction.by) {
      if (!curve.face) continue;
      SCOPED_TRACE(name + "/" + persona);
      EXPECT_NO_THROW(rules->cacheFace(curve.face));
    }
  }

  // The face-mesh text holds the two brows and the five stickers the engine needs.
  PetMeshRules mesh{rules->reshapes, rules->meshStickers};
  const kw::JSONValue text = kw::parseJSON(mesh.json());
  EXPECT_EQ(text.find("reshapes")->find("brows")->values().size(), 2u);
  for (auto name : petMeshStickerNames()) {
    const auto* item = text.find("meshStickers")->find("items")->find(name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->find("rect")->values().size(), 4u);
  }
}

TEST(ShippedDocuments, LimbClipsLoadAndPlay) {
  PetLimbActions limbs(behaviourtest::readText(behaviourtest::resourcePath("pet-body/pet-limbs.json")));
  ASSERT_FALSE(limbs.rules().actions.empty());
  for (const auto& [name, clip] : limbs.rules().actions) {
    SCOPED_TRACE(name);
    for (int i = 0; i <= 20; ++i) EXPECT_TRUE(limbs.evaluate(name, clip.duration * i / 20.0));
  }
  auto pose = limbs.rules().drag.pose(std::map<std::string, double>{
      {"held", 1}, {"swing", 0}, {"lag", 0}, {"lift", 24}, {"compression", 0}, {"rebound", 0}});
  ASSERT_TRUE(pose);
  EXPECT_DOUBLE_EQ(pose->channels.at("shoulderR"), 55);
}

}  // namespace

}  // namespace kw
