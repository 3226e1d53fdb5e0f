#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/character/mesh/LimbFixture.h"

namespace {

using kw::JSONValue;
using kw::mesh::test::at;
using kw::mesh::test::Body;
using kw::mesh::test::erase;
using kw::mesh::test::LimbRulesHandle;
using kw::mesh::test::rulesWith;

constexpr double kPi = 3.14159265358979323846;

// Rotation about a centre, clockwise on screen for a positive angle.
Body::Px turned(Body::Px p, Body::Px c, double degrees) {
  const double a = degrees * kPi / 180;
  return {c.x + (p.x - c.x) * std::cos(a) - (p.y - c.y) * std::sin(a),
          c.y + (p.y - c.y) * std::cos(a) + (p.x - c.x) * std::sin(a)};
}

#define EXPECT_AT(p, ex, ey)      \
  do {                            \
    const Body::Px q = (p);       \
    EXPECT_NEAR(q.x, (ex), 1e-3); \
    EXPECT_NEAR(q.y, (ey), 1e-3); \
  } while (false)

struct Refusal {
  const char* name;
  const char* operations;
  std::function<void(JSONValue&)> edit;
};

// Rules that parse can still lack what an operation needs; the pass then
// writes nothing at all and answers 0, even for the operations before it.
TEST(LimbMeshEngine, ChecksEveryOperationsNeedsBeforeWriting) {
  const char* const move = R"({"op": "move", "x": "one", "y": "one"}, )";
  const std::vector<Refusal> cases = {
      {"sole outside its leg", "[MOVE {\"op\": \"plant\"}]",
       [](JSONValue& d) {
         at(d, {"rings", "sole"}) = JSONValue::array({10, 12});
       }},
      {"negative ankle index", "[MOVE {\"op\": \"sink\", \"drop\": \"one\"}]",
       [](JSONValue& d) {
         at(d, {"rings", "ankle"}) = JSONValue::array({-1});
       }},
      {"no knee ring", "[MOVE {\"op\": \"groundSoles\"}]",
       [](JSONValue& d) {
         erase(d, {"rings", "knee"});
       }},
      {"no tiptoe constant", "[MOVE {\"op\": \"tiptoe\", \"height\": \"one\"}]",
       [](JSONValue& d) {
         erase(d, {"constants", "tiptoePinch"});
       }},
      {"collar outside the shirt", "[MOVE {\"op\": \"swing\", \"angle\": \"one\"}]",
       [](JSONValue& d) {
         at(d, {"rings", "collar"}) = 9;
       }},
      {"arm without a hand", R"([MOVE {"op": "arm", "side": "R", "shoulder": "one", "elbow": "one", "wrist": "one"}])",
       [](JSONValue& d) {
         erase(d, {"arms", "R", "hand"});
       }},
      {"arm range past its mesh",
       R"([MOVE {"op": "arm", "side": "L", "shoulder": "one", "elbow": "one", "wrist": "one"}])",
       [](JSONValue& d) {
         at(d, {"rings", "fingers"}) = JSONValue::array({2, 5});
       }},
      {"arm range of one entry",
       R"([MOVE {"op": "arm", "side": "L", "shoulder": "one", "elbow": "one", "wrist": "one"}])",
       [](JSONValue& d) {
         at(d, {"rings", "fingers"}) = JSONValue::array({2});
       }},
      {"unknown arm side",
       R"([MOVE {"op": "arm", "side": "M", "shoulder": "one", "elbow": "one", "wrist": "one"}])",
       {}},
      {"shirt step without its constants",
       R"([MOVE {"op": "arm", "side": "L", "shoulder": "one", "elbow": "one", "wrist": "one", "shirt": 1}])",
       [](JSONValue& d) {
         erase(d, {"constants", "shirt", "lift"});
       }},
      {"collar without a mode", R"([MOVE {"op": "collar", "height": "one"}])", {}},
      {"head mesh outside the meshes", R"([MOVE {"op": "move", "scope": "head", "x": "one", "y": "one"}])",
       [](JSONValue& d) {
         at(d, {"head"}) = JSONValue::array({"Head", "Hat"});
       }},
      {"move without y", "[MOVE {\"op\": \"move\", \"x\": \"one\"}]", {}},
      {"missing channel", "[MOVE {\"op\": \"tiptoe\", \"height\": \"absent\"}]", {}},
      {"channel not finite", "[MOVE {\"op\": \"tiptoe\", \"height\": \"nan\"}]", {}},
  };
  for (const Refusal& c : cases) {
    std::string ops = c.operations;
    ops.replace(ops.find("MOVE "), 5, move);
    LimbRulesHandle h(rulesWith(ops, c.edit));
    ASSERT_NE(h.rules, nullptr) << c.name;
    Body body;
    EXPECT_EQ(body.apply(h, {{"one", 1}, {"nan", std::nan("")}}), 0) << c.name;
    EXPECT_TRUE(body.untouched()) << c.name;
  }
}

TEST(LimbMeshEngine, AnswersZeroWithoutAnActionOrMatchingMeshes) {
  LimbRulesHandle h(rulesWith(R"([{"op": "move", "x": "one", "y": "one"}])"));
  Body body;
  EXPECT_EQ(body.apply(h, {{"one", 1}}, nullptr), 0);
  EXPECT_EQ(body.apply(h, {{"one", 1}}, "other"), 0);
  body.meshes[2].count = 10;  // the shirt has 9 vertices
  EXPECT_EQ(body.apply(h, {{"one", 1}}), 0);
  body.meshes[2].count = 18;
  EXPECT_TRUE(body.untouched());
  EXPECT_EQ(body.apply(h, {{"one", 1}}), 1);
  EXPECT_AT(body.now("Head", 0), -29, -19);
}

TEST(LimbMeshEngine, TiptoeRaisesTheBodyAndKeepsTheSoles) {
  LimbRulesHandle h(rulesWith(R"([{"op": "tiptoe", "height": "h"}])"));
  Body still;
  EXPECT_EQ(still.apply(h, {{"h", 0}}), 1);
  EXPECT_TRUE(still.untouched());

  Body body;
  EXPECT_EQ(body.apply(h, {{"h", 10}}), 1);
  EXPECT_AT(body.now("LegL", 0), -30, 90);
  EXPECT_AT(body.now("LegL", 8), -30, 170);
  EXPECT_AT(body.now("Head", 0), -30, -30);
  // The soles stay on the ground and narrow towards the shoe's centre
  // (x -20) by the pinch.
  EXPECT_AT(body.now("LegL", 10), -20 - 10 * (1 - 0.3), 200);
  EXPECT_AT(body.now("LegL", 11), -20 + 10 * (1 - 0.3), 200);
}

TEST(LimbMeshEngine, SinkDropsTheBodyAboveTheAnkles) {
  LimbRulesHandle h(rulesWith(R"([{"op": "sink", "drop": "d"}])"));
  Body body;
  EXPECT_EQ(body.apply(h, {{"d", 12}}), 1);
  EXPECT_AT(body.now("Shirt", 4), 0, 82);
  EXPECT_AT(body.now("LegL", 0), -30, 112);
  EXPECT_AT(body.now("LegL", 8), -30, 180);
  EXPECT_AT(body.now("LegL", 10), -30, 200);

  // "standing" measures the ankle and the top at the call's start, not
  // after the operations before it.
  for (auto [flag, weight] : {std::pair{"", 1.0}, {", \"standing\": 1", 0.0}}) {
    LimbRulesHandle moved(
        rulesWith(std::string(R"([{"op": "move", "x": "z", "y": "up"}, {"op": "sink", "drop": "d")") + flag + "}]"));
    Body b;
    EXPECT_EQ(b.apply(moved, {{"z", 0}, {"up", 80}, {"d", 12}}), 1);
    // After the move the leg's top (180) is level with its old ankle.
    EXPECT_NEAR(b.now("LegL", 0).y, 180 + 12 * weight, 1e-3) << flag;
  }
}

TEST(LimbMeshEngine, LegActsOnTheLegOfItsSide) {
  for (auto [side, leg, other] : {std::tuple{"L", "LegL", "LegR"}, {"R", "LegR", "LegL"}, {"X", "LegR", "LegL"}}) {
    LimbRulesHandle h(rulesWith(std::string(R"([{"op": "leg", "side": ")") + side +
                                R"(", "lift": 1, "height": "lift", "angle": "angle"}])"));
    Body body;
    EXPECT_EQ(body.apply(h, {{"lift", 10}, {"angle", 0}}), 1);
    EXPECT_TRUE(body.moved(leg)) << side;
    EXPECT_FALSE(body.moved(other)) << side;
    // The ankle rises by the full lift, the hip not at all.
    EXPECT_NEAR(body.now(leg, 8).y, 170, 1e-3) << side;
    EXPECT_NEAR(body.now(leg, 0).y, 100, 1e-3) << side;
  }
  // A lift given as text names a channel: it lifts nothing.
  LimbRulesHandle text(rulesWith(R"([{"op": "leg", "side": "L", "lift": "lift"}])"));
  Body body;
  EXPECT_EQ(body.apply(text, {{"lift", 10}}), 1);
  EXPECT_TRUE(body.untouched());
}

TEST(LimbMeshEngine, TwoLegOperationsCompound) {
  LimbRulesHandle twice(rulesWith(R"([{"op": "leg", "side": "L", "dx": "a"}, {"op": "leg", "side": "L", "dx": "a"}])"));
  LimbRulesHandle once(rulesWith(R"([{"op": "leg", "side": "L", "dx": "a"}])"));
  Body a, b;
  EXPECT_EQ(a.apply(twice, {{"a", 3}}), 1);
  EXPECT_EQ(b.apply(once, {{"a", 6}}), 1);
  EXPECT_EQ(a.drawables[0].vertices, b.drawables[0].vertices);
  EXPECT_AT(a.now("LegL", 8), -24, 180);
}

TEST(LimbMeshEngine, ShoeTurnsAboutTheAnkle) {
  LimbRulesHandle h(rulesWith(R"([{"op": "shoe", "side": "L", "angle": "a"}])"));
  Body still;
  EXPECT_EQ(still.apply(h, {{"a", 0}}), 1);
  EXPECT_TRUE(still.untouched());
  Body body;
  EXPECT_EQ(body.apply(h, {{"a", 20}}), 1);
  // Ankle K (-20, 180), shoe centre C (-20, 190): s keeps C's x in place.
  const Body::Px c = turned({-20, 190}, {-20, 180}, 20);
  const Body::Px sole = turned({-30, 200}, {-20, 180}, 20);
  EXPECT_AT(body.now("LegL", 10), sole.x + (-20 - c.x), sole.y);
  EXPECT_AT(body.now("LegL", 4), -30, 140);  // the knee stays
  EXPECT_FALSE(body.moved("LegR"));
}

TEST(LimbMeshEngine, SkipsUnknownOperationsAndRunsTheRest) {
  LimbRulesHandle h(rulesWith(R"([{"op": "dance", "x": "a"}, {"kind": "a"}, {"op": "move", "x": "a", "y": "z"}])"));
  Body body;
  EXPECT_EQ(body.apply(h, {{"a", 3}, {"z", 0}}), 1);
  EXPECT_AT(body.now("Head", 3), 33, 40);
}

TEST(LimbMeshEngine, SquashScalesAboutTheGroundAndCarriesTheRigidHead) {
  LimbRulesHandle h(rulesWith(R"([{"op": "squash", "sx": "sx", "sy": "sy"}])"));
  Body same;
  EXPECT_EQ(same.apply(h, {{"sx", 1}, {"sy", 1}}), 1);
  EXPECT_TRUE(same.untouched());

  Body body;
  EXPECT_EQ(body.apply(h, {{"sx", 1.5}, {"sy", 0.5}}), 1);
  // Ground 200, centre x 0, collar y 40: the head drops by (1 - 0.5) × 160.
  EXPECT_AT(body.now("Head", 0), -30, 60);
  EXPECT_AT(body.now("Head", 3), 30, 120);
  EXPECT_AT(body.now("Shirt", 0), -60, 120);
}

TEST(LimbMeshEngine, MovedBackIsNotMarkedChanged) {
  LimbRulesHandle h(rulesWith(R"([{"op": "move", "x": "a", "y": "z"}, {"op": "move", "x": "b", "y": "z"}])"));
  Body body;
  EXPECT_EQ(body.apply(h, {{"a", 3}, {"b", -3}, {"z", 0}}), 1);
  EXPECT_TRUE(body.untouched());
}

TEST(LimbMeshEngine, ToeStepWithNeitherFootSelected) {
  LimbRulesHandle h(rulesWith(R"([{"op": "toeStep", "height": "h", "selected": "s"}])"));
  Body first;
  EXPECT_EQ(first.apply(h, {{"h", 0}, {"s", 0}}), 1);
  EXPECT_TRUE(first.untouched());

  Body body;
  EXPECT_EQ(body.apply(h, {{"h", 10}, {"s", 0.5}}), 1);
  // The body turns as for the second foot (-4 degrees per 10) and rises by 5.
  const Body::Px head = turned({-30, -20}, {0, 100}, -4);
  EXPECT_AT(body.now("Head", 0), head.x, head.y - 5);
  for (const char* leg : {"LegL", "LegR"}) {
    for (std::size_t sole : {10u, 11u}) EXPECT_AT(body.now(leg, sole), body.before(leg, sole).x, 200);
  }
}

TEST(LimbMeshEngine, GroundSolesKeepsPlantedSoles) {
  LimbRulesHandle both(rulesWith(R"([{"op": "sink", "drop": "d"}, {"op": "groundSoles"}])"));
  LimbRulesHandle sink(rulesWith(R"([{"op": "sink", "drop": "d"}])"));
  Body a, b;
  EXPECT_EQ(a.apply(both, {{"d", 6}}), 1);
  EXPECT_EQ(b.apply(sink, {{"d", 6}}), 1);
  for (std::size_t i = 0; i < a.drawables.size(); ++i) EXPECT_EQ(a.drawables[i].vertices, b.drawables[i].vertices);
}

TEST(LimbMeshEngine, ArmTurnsItsFiveMeshesAboutTheShoulder) {
  const char* arm = R"([{"op": "arm", "side": "L", "shoulder": "s", "elbow": "e", "wrist": "w", "when": "on"}])";
  LimbRulesHandle h(rulesWith(arm));
  Body off;
  EXPECT_EQ(off.apply(h, {{"s", 30}, {"e", 20}, {"w", 10}, {"on", 0}}), 1);
  EXPECT_TRUE(off.untouched());

  LimbRulesHandle unsigned_(rulesWith(arm, [](JSONValue& d) { erase(d, {"arms", "L", "sign"}); }));
  Body unsignedBody;
  EXPECT_EQ(unsignedBody.apply(unsigned_, {{"s", 30}, {"e", 20}, {"w", 10}, {"on", 1}}), 1);
  EXPECT_TRUE(unsignedBody.untouched());

  // Shoulder alone: the miters reduce to rotations, every mesh turns rigidly.
  Body body;
  EXPECT_EQ(body.apply(h, {{"s", 30}, {"e", 0}, {"w", 0}, {"on", 1}}), 1);
  const Body::Px shoulder{-45, 50};
  for (const char* mesh : {"UpperL", "ForeL", "HandL", "BandL", "SleeveL"}) {
    for (std::size_t i = 0; i < body.drawables[body.index(mesh)].vertices.size() / 2; ++i) {
      const Body::Px expected = turned(body.before(mesh, i), shoulder, 30);
      EXPECT_AT(body.now(mesh, i), expected.x, expected.y);
    }
  }
  EXPECT_FALSE(body.moved("UpperR"));
  EXPECT_FALSE(body.moved("Shirt"));
}

TEST(LimbMeshEngine, ElbowBendMeetsOnTheBisector) {
  LimbRulesHandle h(rulesWith(R"([{"op": "arm", "side": "L", "shoulder": "s", "elbow": "e", "wrist": "w"}])"));
  Body body;
  EXPECT_EQ(body.apply(h, {{"s", 0}, {"e", 60}, {"w", 0}}), 1);
  // The elbow row (y 80) lies on the joint's cross line in both meshes:
  // both land on the same line, turned by half the bend.
  for (std::size_t i : {4u, 5u}) {
    EXPECT_AT(body.now("UpperL", i), body.now("ForeL", i - 4).x, body.now("ForeL", i - 4).y);
  }
  const Body::Px inner = body.now("UpperL", 5), outer = body.now("UpperL", 4);
  EXPECT_NEAR(std::atan2(inner.y - outer.y, inner.x - outer.x) * 180 / kPi, 30, 1e-3);
  EXPECT_NEAR(std::hypot(inner.x - outer.x, inner.y - outer.y), 10 / std::cos(kPi / 6), 1e-3);
  // The hand's fingers turn fully about the elbow.
  const Body::Px finger = turned({-50, 140}, {-45, 80}, 60);
  EXPECT_AT(body.now("HandL", 2), finger.x, finger.y);
}

TEST(LimbMeshEngine, SleeveGuardHoldsTheSleeveBehindTheShoulder) {
  LimbRulesHandle h(
      rulesWith(R"([{"op": "arm", "side": "L", "shoulder": "s", "elbow": "z", "wrist": "z", "guard": 1}])"));
  Body body;
  EXPECT_EQ(body.apply(h, {{"s", 40}, {"z", 0}}), 1);
  // Sleeve rows at y 40 (one guard length behind the shoulder at y 50) and 50.
  EXPECT_AT(body.now("SleeveL", 0), -52, 40);
  const Body::Px followed = turned({-52, 50}, {-45, 50}, 40);
  EXPECT_AT(body.now("SleeveL", 2), followed.x, followed.y);
}

TEST(LimbMeshEngine, ShoulderAndCollarLiftTheShirtNearTheShoulders) {
  LimbRulesHandle shrug(rulesWith(R"([{"op": "shoulder", "side": "R", "dy": "d"}])"));
  Body still;
  EXPECT_EQ(still.apply(shrug, {{"d", 0}}), 1);
  EXPECT_TRUE(still.untouched());
  Body body;
  EXPECT_EQ(body.apply(shrug, {{"d", -6}}), 1);
  EXPECT_AT(body.now("HandR", 0), 40, 114);
  EXPECT_FALSE(body.moved("HandL"));
  // Shirt corner (40, 40) is 7.07 from the shoulder (45, 50): a gaussian share.
  const double share = std::exp(-(25.0 + 100.0) / (14.0 * 14.0));
  EXPECT_NEAR(body.now("Shirt", 2).y, 40 - 6 * share, 1e-3);

  LimbRulesHandle collar(rulesWith(R"([{"op": "collar", "height": "h", "mode": "sum"}])"));
  Body lifted;
  EXPECT_EQ(lifted.apply(collar, {{"h", 5}}), 1);
  EXPECT_AT(lifted.now("HandL", 0), -50, 115);
  EXPECT_AT(lifted.now("HandR", 0), 40, 115);
  EXPECT_NEAR(lifted.now("Shirt", 7).y, 100, 1e-3);  // far from both shoulders
  EXPECT_LT(lifted.now("Shirt", 2).y, 40);
}

}  // namespace
