#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

#include "character/mesh/FaceMeshRules.h"
#include "tests/character/mesh/FaceRulesFixture.h"
#include "tests/character/mesh/MeshTestSupport.h"

namespace {

using kw::JSONValue;
using kw::mesh::test::at;
using kw::mesh::test::erase;

const std::string kRules = kw::mesh::test::faceRules();

struct Parsed {
  std::unique_ptr<KWFaceMeshRules> rules;
  explicit Parsed(const std::string& text) : rules(kw_face_mesh_rules_create(text.c_str())) {}
};

std::string edited(const std::function<void(JSONValue&)>& edit) {
  JSONValue doc = kw::parseJSON(kRules);
  edit(doc);
  return kw::writeJSON(doc);
}

TEST(FaceMeshRules, ReadsEveryFieldInItsOrder) {
  Parsed p(kRules);
  ASSERT_NE(p.rules, nullptr);
  const KWFaceMeshRules& r = *p.rules;
  ASSERT_EQ(r.brows.size(), 2u);
  EXPECT_EQ(r.brows[0].mesh, "BrowL");
  EXPECT_EQ(r.brows[1].side, 1);
  ASSERT_EQ(r.eyes.size(), 1u);
  EXPECT_EQ(r.eyes[0].iris, std::vector<std::string>{"IrisL"});
  EXPECT_EQ(r.a0, 0.8);
  EXPECT_EQ(r.gIn, 1);
  EXPECT_EQ(r.compression, 0.5);
  EXPECT_EQ(r.catMouth, 0.2);
  EXPECT_EQ(r.stickerMesh, "Sticker");
  // The five stickers in their fixed order, whatever the object's order.
  EXPECT_EQ(r.stickers[1].x, 128);
  EXPECT_EQ(r.stickers[4].y, 128);
  EXPECT_EQ(r.stickers[4].b, 1.2);
  EXPECT_EQ(r.stickers[0].rotation, 10);
}

struct Case {
  const char* name;
  std::function<void(JSONValue&)> edit;
  bool accepted;
};

TEST(FaceMeshRules, AcceptsAndRefusesWholeDocuments) {
  const JSONValue brow = JSONValue::object({{"mesh", "BrowX"}, {"side", 1}});
  const std::vector<Case> cases = {
      {"one brow",
       [](JSONValue& d) {
         at(d, {"reshapes", "brows"}).mutableArray()->pop_back();
       },
       false},
      {"three brows",
       [&](JSONValue& d) {
         at(d, {"reshapes", "brows"}).mutableArray()->push_back(brow);
       },
       false},
      {"equal brow sides",
       [](JSONValue& d) {
         at(d, {"reshapes", "brows"}).mutableArray()->at(0) = JSONValue::object({{"mesh", "BrowL"}, {"side", 1}});
       },
       true},
      {"empty eyes",
       [](JSONValue& d) {
         at(d, {"reshapes", "eyes"}) = JSONValue::Array{};
       },
       true},
      {"absent eyes",
       [](JSONValue& d) {
         erase(d, {"reshapes", "eyes"});
       },
       true},
      {"eyes not a list",
       [](JSONValue& d) {
         at(d, {"reshapes", "eyes"}) = JSONValue::object({});
       },
       false},
      {"empty mouth and highlights",
       [](JSONValue& d) {
         at(d, {"reshapes", "mouthMeshes"}) = JSONValue::Array{};
         at(d, {"reshapes", "highlights"}) = JSONValue::Array{};
       },
       true},
      {"absent mouth",
       [](JSONValue& d) {
         erase(d, {"reshapes", "mouthMeshes"});
       },
       false},
      {"mouth as text",
       [](JSONValue& d) {
         at(d, {"reshapes", "mouthMeshes"}) = "Mouth";
       },
       false},
      {"empty brow mesh",
       [](JSONValue& d) {
         at(d, {"reshapes", "brows"}).mutableArray()->at(0) = JSONValue::object({{"mesh", ""}, {"side", -1}});
       },
       false},
      {"brow side as text",
       [](JSONValue& d) {
         at(d, {"reshapes", "brows"}).mutableArray()->at(0) = JSONValue::object({{"mesh", "BrowL"}, {"side", "-1"}});
       },
       false},
      {"brow side true",
       [](JSONValue& d) {
         at(d, {"reshapes", "brows"}).mutableArray()->at(0) = JSONValue::object({{"mesh", "BrowL"}, {"side", true}});
       },
       true},
      {"atlas 0",
       [](JSONValue& d) {
         at(d, {"meshStickers", "atlasSize"}) = 0;
       },
       false},
      {"atlas -1",
       [](JSONValue& d) {
         at(d, {"meshStickers", "atlasSize"}) = -1;
       },
       false},
      {"atlas 0.5",
       [](JSONValue& d) {
         at(d, {"meshStickers", "atlasSize"}) = 0.5;
       },
       true},
      {"no dots",
       [](JSONValue& d) {
         erase(d, {"meshStickers", "items", "dots"});
       },
       false},
      {"rect of 3",
       [](JSONValue& d) {
         at(d, {"meshStickers", "items", "q", "rect"}) = JSONValue::array({0, 0, 1});
       },
       false},
      {"rect of 5",
       [](JSONValue& d) {
         at(d, {"meshStickers", "items", "q", "rect"}) = JSONValue::array({0, 0, 1, 1, 1});
       },
       false},
      {"missing angry number",
       [](JSONValue& d) {
         erase(d, {"reshapes", "angryBrow", "gIn"});
       },
       false},
      {"extra keys",
       [](JSONValue& d) {
         at(d, {"reshapes", "moods", "warm", "smileEyes"}) = 0.3;
         at(d, {"meshStickers", "items", "heart"}) = "extra";
       },
       true},
  };
  for (const Case& c : cases) {
    Parsed p(edited(c.edit));
    EXPECT_EQ(p.rules != nullptr, c.accepted) << c.name;
  }
  Parsed sideTrue(edited(cases[11].edit));
  ASSERT_NE(sideTrue.rules, nullptr);
  EXPECT_EQ(sideTrue.rules->brows[0].side, 1);
}

TEST(FaceMeshRules, RefusesTextThatIsNotAJSONObject) {
  EXPECT_EQ(kw_face_mesh_rules_create(nullptr), nullptr);
  for (const char* text : {"", "{", "[]", "null", "{\"reshapes\": 1}", "{\"reshapes\": {\"brows\": \"\xff\"}}"}) {
    Parsed p(text);
    EXPECT_EQ(p.rules, nullptr) << text;
  }
}

// Mutated documents never fault; the sanitizer build checks that nothing
// partly built is left behind when one is refused.
TEST(FaceMeshRules, SurvivesMutatedText) {
  const std::string base = kRules;
  std::mt19937 random(12);
  int accepted = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          text.erase(at, 1 + random() % 8);
          break;
        default:
          text.insert(at, 1, "{}[]\",:-0e"[random() % 10]);
      }
      if (text.empty()) text = "{";
    }
    Parsed p(text);
    if (p.rules) ++accepted;
  }
  // Edits inside numbers or names often keep the document valid.
  EXPECT_GT(accepted, 0);
}

}  // namespace
