#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "tests/character/mesh/LimbFixture.h"

namespace {

using kw::JSONValue;
using kw::mesh::test::at;
using kw::mesh::test::Body;
using kw::mesh::test::Drawable;
using kw::mesh::test::erase;
using kw::mesh::test::LimbRulesHandle;
using kw::mesh::test::records;
using kw::mesh::test::rulesWith;

const char* const kOneOperation = R"([{"op": "move", "x": "dx", "y": "dy"}])";

TEST(LimbMeshRules, ReadsTheEngineSections) {
  LimbRulesHandle h(rulesWith(kOneOperation, [](JSONValue& d) {
    at(d, {"drag", "operations"}) = kw::parseJSON(R"([{"op": "swing", "angle": "a"}])");
    at(d, {"actions", "drag", "operations"}) = kw::parseJSON(R"([{"op": "plant"}])");
    at(d, {"actions", "wave", "duration"}) = 1;  // a clip without operations
  }));
  ASSERT_NE(h.rules, nullptr);
  const KWLimbMeshRules& r = *h.rules;
  EXPECT_EQ(r.meshes.at("LegL"), 12u);
  EXPECT_EQ(r.meshes.begin()->first, "BandL");  // byte order
  EXPECT_EQ(r.arms.at("R").numbers.at("sign"), -1);
  EXPECT_EQ(r.arms.at("L").text.at("sleeve"), "SleeveL");
  EXPECT_EQ(r.collar, 1);
  EXPECT_EQ(r.rings.count("collar"), 0u);
  EXPECT_EQ(r.constants.at("sleeveGuard"), 10);
  EXPECT_EQ(r.constants.count("shirt"), 0u);
  EXPECT_EQ(r.shirtConstants.at("downGain"), 0.5);
  ASSERT_EQ(r.operations.at("drag").size(), 2u);
  EXPECT_EQ(r.operations.at("drag")[0].text.at("op"), "plant");  // the action's own first
  EXPECT_EQ(r.operations.at("drag")[1].text.at("angle"), "a");
  EXPECT_EQ(r.operations.at("test")[0].text.at("x"), "dx");
  EXPECT_EQ(r.operations.count("wave"), 0u);
}

struct Case {
  const char* name;
  std::function<void(JSONValue&)> edit;
  bool accepted;
};

TEST(LimbMeshRules, AcceptsAndRefusesWholeDocuments) {
  const std::vector<Case> cases = {
      {"schema 1", [](JSONValue& d) { at(d, {"schemaVersion"}) = 1; }, false},
      {"schema as text", [](JSONValue& d) { at(d, {"schemaVersion"}) = "2"; }, false},
      {"schema 2.0", [](JSONValue& d) { at(d, {"schemaVersion"}) = 2.0; }, true},
      {"pixels per unit 0",
       [](JSONValue& d) {
         at(d, {"coordinates", "pixelsPerUnit"}) = 0;
       },
       false},
      {"count 0",
       [](JSONValue& d) {
         at(d, {"meshes", "Head"}) = 0;
       },
       false},
      {"count -3",
       [](JSONValue& d) {
         at(d, {"meshes", "Head"}) = -3;
       },
       false},
      {"count 12.5",
       [](JSONValue& d) {
         at(d, {"meshes", "Head"}) = 12.5;
       },
       false},
      {"count 12.0",
       [](JSONValue& d) {
         at(d, {"meshes", "Head"}) = 12.0;
       },
       true},
      {"no meshes", [](JSONValue& d) { at(d, {"meshes"}) = JSONValue::Object{}; }, false},
      {"one leg", [](JSONValue& d) { at(d, {"legs"}) = JSONValue::array({"LegL"}); }, false},
      {"three legs",
       [](JSONValue& d) {
         at(d, {"legs"}) = JSONValue::array({"LegL", "LegR", "LegL"});
       },
       false},
      {"no arm R",
       [](JSONValue& d) {
         erase(d, {"arms", "R"});
       },
       false},
      {"drag only",
       [](JSONValue& d) {
         erase(d, {"actions"});
         at(d, {"drag", "operations"}) = kw::parseJSON(R"([{"op": "plant"}])");
       },
       true},
      {"no operations at all", [](JSONValue& d) { erase(d, {"actions"}); }, false},
      {"empty operation value",
       [](JSONValue& d) {
         at(d, {"actions", "test", "operations"}) = kw::parseJSON(R"([{"op": "move", "x": ""}])");
       },
       false},
      {"operation as a list",
       [](JSONValue& d) {
         at(d, {"actions", "test", "operations"}) = kw::parseJSON(R"([["move"]])");
       },
       false},
      {"operation value null",
       [](JSONValue& d) {
         at(d, {"actions", "test", "operations"}) = kw::parseJSON(R"([{"op": "move", "x": null}])");
       },
       false},
      {"no collar",
       [](JSONValue& d) {
         erase(d, {"rings", "collar"});
       },
       false},
      {"ring of text",
       [](JSONValue& d) {
         at(d, {"rings", "knee"}) = JSONValue::array({"4"});
       },
       false},
      {"constant as text",
       [](JSONValue& d) {
         at(d, {"constants", "sleeveGuard"}) = "10";
       },
       false},
      {"no constants", [](JSONValue& d) { erase(d, {"constants"}); }, true},
  };
  for (const Case& c : cases) {
    LimbRulesHandle h(rulesWith(kOneOperation, c.edit));
    EXPECT_EQ(h.rules != nullptr, c.accepted) << c.name;
  }
  for (const char* text : {"", "[]", "{\"schemaVersion\": 2", "\xff"}) {
    LimbRulesHandle h(text);
    EXPECT_EQ(h.rules, nullptr) << text;
  }
  EXPECT_EQ(kw_limb_mesh_rules_create(nullptr), nullptr);
  kw_limb_mesh_rules_destroy(nullptr);
}

TEST(LimbMeshRules, TruncatesRingsAndDropsEmptyOnes) {
  LimbRulesHandle h(rulesWith(kOneOperation, [](JSONValue& d) {
    at(d, {"rings", "collar"}) = 3.9;
    at(d, {"rings", "sole"}) = JSONValue::Array{};
    at(d, {"rings", "knee"}) = JSONValue::array({4.7, -1.5, 1e12});
  }));
  ASSERT_NE(h.rules, nullptr);
  EXPECT_EQ(h.rules->collar, 3);
  EXPECT_EQ(h.rules->rings.count("sole"), 0u);
  EXPECT_EQ(h.rules->rings.at("knee"), (std::vector<std::int32_t>{4, -1, INT32_MAX}));
}

TEST(LimbMeshRules, ValidationMatchesEveryMeshByItsFirstDrawable) {
  LimbRulesHandle h(rulesWith(kOneOperation));
  ASSERT_NE(h.rules, nullptr);
  Body body;
  EXPECT_EQ(kw_limb_mesh_validate(h.rules, body.meshes.data(), body.meshes.size()), 1);
  EXPECT_EQ(kw_limb_mesh_validate(nullptr, body.meshes.data(), body.meshes.size()), 0);
  EXPECT_EQ(kw_limb_mesh_validate(h.rules, nullptr, 0), 0);
  EXPECT_EQ(kw_limb_mesh_validate(h.rules, body.meshes.data(), 0), 0);

  std::vector<KWFaceMesh> withoutVertices = body.meshes;
  withoutVertices[3].vertices = nullptr;
  EXPECT_EQ(kw_limb_mesh_validate(h.rules, withoutVertices.data(), withoutVertices.size()), 0);

  // A second drawable of the same name does not count: the first decides.
  std::vector<Drawable> drawables = body.drawables;
  drawables.insert(drawables.begin(), Drawable{"Head", {0, 0, 1, 1}});
  std::vector<KWFaceMesh> shadowed = records(drawables);
  EXPECT_EQ(kw_limb_mesh_validate(h.rules, shadowed.data(), shadowed.size()), 0);
  std::vector<Drawable> reordered = body.drawables;
  reordered.push_back(Drawable{"Head", {0, 0, 1, 1}});
  std::vector<KWFaceMesh> later = records(reordered);
  EXPECT_EQ(kw_limb_mesh_validate(h.rules, later.data(), later.size()), 1);
}

TEST(LimbMeshRules, SurvivesMutatedText) {
  const std::string base = rulesWith(R"([{"op": "arm", "side": "L", "shoulder": "s", "elbow": "e", "wrist": "w"}])");
  std::mt19937 random(5);
  Body body;
  for (int i = 0; i < 3000; ++i) {
    std::string text = base;
    for (int e = 0; e < 3; ++e) {
      const std::size_t at = random() % text.size();
      if (random() % 2 == 0) {
        text[at] = "{}[]\",:-09e"[random() % 11];
      } else {
        text.erase(at, 1 + random() % 6);
      }
      if (text.empty()) text = "[";
    }
    LimbRulesHandle h(text);
    // Whatever a mutated file holds, a pass over it stays inside the meshes.
    if (h.rules != nullptr) body.apply(h, {{"s", 30}, {"e", 20}, {"w", 10}});
  }
}

}  // namespace
