#include <gtest/gtest.h>

#include "character/behaviour/PetBodyRules.h"
#include "character/behaviour/PetSlots.h"
#include "tests/character/behaviour/PetBodyRulesFixture.h"

namespace kw {

TEST(PetSlotNames, InternsOnceInOrderAndListsByName) {
  PetSlotNames names;
  EXPECT_EQ(names.intern("y"), 0u);
  EXPECT_EQ(names.intern("eyes"), 1u);
  EXPECT_EQ(names.intern("y"), 0u) << "a name is interned once";
  EXPECT_EQ(names.intern("look"), 2u);
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(names.find("look"), std::optional<PetSlot>(2));
  EXPECT_FALSE(names.find("x"));
  EXPECT_EQ(names.inNameOrder(), (std::vector<PetSlot>{1, 2, 0}));
}

// A slot holds a value or is absent, as a map's key would: 0 is a value,
// `operator[]` adds 0 first, equality and the map view go by name.
TEST(PetSlotValues, PresenceLikeAMap) {
  auto names = std::make_shared<PetSlotNames>();
  for (const char* name : {"b", "a", "c"}) names->intern(name);
  PetSlotValues values(names);
  EXPECT_TRUE(values.empty());
  values.set(0, 0.0);
  values[2] += 1.5;
  EXPECT_EQ(values.size(), 2u);
  EXPECT_TRUE(values.has(0));
  EXPECT_FALSE(values.has(1));
  EXPECT_EQ(values.valueOr(1, 7), 7);
  EXPECT_EQ(values.at("c"), 1.5);
  EXPECT_THROW(values.at("a"), std::out_of_range);
  EXPECT_THROW(values.set("nonesuch", 1), std::out_of_range);
  EXPECT_EQ(values.toMap(), (std::map<std::string, double>{{"b", 0}, {"c", 1.5}}));

  // The same names in another table, numbered otherwise, compare equal.
  auto other = std::make_shared<PetSlotNames>();
  for (const char* name : {"c", "b", "a"}) other->intern(name);
  PetSlotValues same(other);
  same.set("b", 0);
  same.set("c", 1.5);
  EXPECT_EQ(values, same);
  same.erase(*other->find("b"));
  EXPECT_NE(values, same);

  values.clear();
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(values.has(2));
  EXPECT_EQ(values.slots(), 3u);
}

// The frame writes the fixed names by constant slot, so every table of the
// rules must begin with them in their order; every name a curve writes to
// has a slot, and every curve is compiled against those slots.
TEST(PetSlotTables, BeginWithTheFixedNamesAndCoverEveryCurve) {
  auto rules = PetBodyRules::loadData(behaviourtest::readText(behaviourtest::dataPath("small-body.json")));
  const auto& slots = rules->slots;
  auto beginsWith = [](const PetSlotNames& names, const auto& fixed) {
    for (std::size_t i = 0; i < fixed.size(); ++i) {
      if (names.find(fixed[i]) != std::optional<PetSlot>(static_cast<PetSlot>(i))) return false;
    }
    return true;
  };
  EXPECT_TRUE(beginsWith(*slots.channels, PetLayerChannel::names()));
  EXPECT_TRUE(beginsWith(*slots.parameters, PetPoseParameter::names()));
  EXPECT_TRUE(beginsWith(*slots.reshapes, petReshapeKeys()));
  EXPECT_TRUE(beginsWith(*slots.meshStickers, petMeshStickerNames()));
  for (const auto& sway : rules->physicsSway) EXPECT_TRUE(slots.parameters->find(sway.id)) << sway.id;

  for (const auto& [name, action] : rules->actions) {
    const PetCompiledAction& compiled = action.compiled;
    ASSERT_EQ(compiled.channels.size(), action.channels.size()) << name;
    auto key = action.channels.begin();
    for (const auto& channel : compiled.channels) {
      EXPECT_EQ(slots.channels->name(channel.slot), key->first) << name;
      EXPECT_EQ(channel.expression.text(), key->second) << name;
      ++key;
    }
    EXPECT_EQ(compiled.stickers.size(), action.stickers ? action.stickers->size() : 0u) << name;
    EXPECT_EQ(compiled.plain, !action.envelope && !action.targets && !action.offsets && !action.reshapes &&
                                  !action.meshStickers && !action.freeze && !action.noBlink)
        << name;
  }
  for (const auto& [name, reaction] : rules->reactions) {
    for (const auto& [persona, curve] : reaction.by) {
      EXPECT_EQ(curve.compiled.channels.size(), curve.channels.size()) << name << " " << persona;
    }
  }
}

}  // namespace kw
