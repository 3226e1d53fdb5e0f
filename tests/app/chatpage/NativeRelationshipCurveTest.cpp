#include "app/chatpage/NativeRelationshipCurve.h"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/chatpage/NativeRelationshipPersona.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

JSONValue::Array entries(std::string_view json) { return parseJSON(json).values(); }

std::vector<std::string> days(const std::vector<NativeRelationshipCurvePoint>& points) {
  std::vector<std::string> result;
  for (const auto& point : points) result.push_back(point.day);
  return result;
}

class NativeRelationshipCurveTest : public ::testing::Test {
 protected:
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }
};

TEST_F(NativeRelationshipCurveTest, PointsAreParsedCheckedAndOrderedByDay) {
  const auto points = nativeRelationshipCurvePoints(entries(R"([
    {"day": "2024-03-07", "bond": 42.9, "crossedStages": ["familiar", 3, null, "dependent"]},
    {"day": "2024-13-01", "bond": 10},
    {"day": "2023-02-29", "bond": 10},
    {"bond": 10},
    {"day": 20240301, "bond": 10},
    {"day": "2024-03-05", "bond": "70", "crossedStages": "panic"},
    {"day": "2024-03-06", "bond": -0.5},
    {"day": "2024-03-05", "bond": 60}
  ])"));
  // Newest first in, oldest first out; the two entries of one day keep
  // their order; month 13, 29 February of a common year and missing or
  // non-text days are left out.
  EXPECT_EQ(days(points), (std::vector<std::string>{"2024-03-05", "2024-03-05", "2024-03-06", "2024-03-07"}));
  EXPECT_EQ(points[0].bond, 0);  // "70" is no number
  EXPECT_TRUE(points[0].stages.empty());
  EXPECT_EQ(points[1].bond, 60);
  EXPECT_EQ(points[2].bond, 0);
  EXPECT_FALSE(std::signbit(points[2].bond));
  EXPECT_EQ(points[3].bond, 42);
  EXPECT_EQ(points[3].stages, (std::vector<std::string>{"familiar", "dependent"}));
  EXPECT_EQ(points[0].date, 1709596800);  // 2024-03-05 00:00 UTC
  EXPECT_EQ(points[3].date - points[0].date, 2 * 86400);
}

TEST_F(NativeRelationshipCurveTest, GeometryInAFrame) {
  using Point = NativeRelationshipCurveGeometry::Point;
  struct Case {
    const char* name;
    const char* curve;
    double width;
    std::vector<Point> points;
    std::vector<bool> starts;
  };
  // A 300 × 36 frame: W 292, H 28.
  const Case cases[] = {
      {"empty", "[]", 300, {}, {}},
      {"one point sits at the leading inset", R"([{"day":"2024-03-05","bond":50}])", 300, {{4, 18}}, {true}},
      {"two consecutive days span the width", R"([{"day":"2024-03-05","bond":100},{"day":"2024-03-06","bond":0}])",
       300, {{4, 4}, {296, 32}}, {true, false}},
      {"56 days with the middle point",
       R"([{"day":"2024-04-30","bond":50},{"day":"2024-03-05","bond":50},{"day":"2024-04-02","bond":100}])", 300,
       {{4, 18}, {150, 4}, {296, 18}}, {true, false, false}},
      {"a repeated first day starts a new sub-path",
       R"([{"day":"2024-03-05","bond":0},{"day":"2024-03-06","bond":0},{"day":"2024-03-05","bond":100}])", 300,
       {{4, 32}, {4, 4}, {296, 32}}, {true, true, false}},
      {"bond beyond 100 is not clamped", R"([{"day":"2024-03-05","bond":150}])", 300, {{4, -10}}, {true}},
      {"a frame narrower than the insets draws in 1 point", R"([{"day":"2024-03-05","bond":0},{"day":"2024-03-06","bond":0}])",
       2, {{4, 32}, {5, 32}}, {true, false}},
  };
  for (const Case& c : cases) {
    const auto geometry = nativeRelationshipCurveGeometry(nativeRelationshipCurvePoints(entries(c.curve)), c.width,
                                                          nativeRelationshipCurveHeight);
    EXPECT_EQ(geometry.points, c.points) << c.name;
    EXPECT_EQ(geometry.startsSubpath, c.starts) << c.name;
    if (c.points.empty()) {
      EXPECT_FALSE(geometry.dot) << c.name;
    } else {
      EXPECT_EQ(geometry.dot, c.points.back()) << c.name;
    }
  }
}

TEST_F(NativeRelationshipCurveTest, SpokenValueReadsEveryPointInUTC) {
  // A zone far from UTC: a label read in local time would name another day.
  std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/Los_Angeles"));
  const auto points = nativeRelationshipCurvePoints(
      entries(R"([{"day":"2024-03-06","bond":50},{"day":"2024-03-05","bond":42.9}])"));
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(nativeRelationshipCurveValue(points), "3/5 · Relationship 42; 3/6 · Relationship 50");
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(nativeRelationshipCurveValue(points), "3/5 · 关系 42; 3/6 · 关系 50");
  EXPECT_EQ(nativeRelationshipCurveValue({}), "");
  icu::TimeZone::adoptDefault(saved.release());
}

TEST_F(NativeRelationshipCurveTest, PersonaCoordinatesAndMarker) {
  struct Case {
    const char* name;
    const char* state;
    const char* spoken;
    NativeRelationshipMarker marker;  // in a 200 × 210 box
  };
  const Case cases[] = {
      {"named style against its quadrant", R"({"relationshipStyle":"amaenbo","relationshipStyleX":20,"relationshipStyleY":20})",
       "Reaches out 20 · Sharp 20", {140, 63}},
      {"no style fields", "{}", "Reaches out 0 · Sharp 0", {100, 105}},
      {"-0.5 truncates onto the axis", R"({"relationshipStyleX":-0.5,"relationshipStyleY":10})",
       "Reaches out 0 · Sharp 10", {100, 84}},
      {"clamped marker, unclamped value", R"({"relationshipStyleX":80,"relationshipStyleY":-75})",
       "Reaches out 80 · Gentle 75", {200, 210}},
      {"the example", R"({"relationshipStyleX":-12.7,"relationshipStyleY":30})", "Waits for you 12 · Sharp 30",
       {76, 42}},
      {"a string number counts as 0", R"({"relationshipStyleX":-50,"relationshipStyleY":"40"})",
       "Waits for you 50 · Sharp 0", {0, 105}},
  };
  NativeLocalization::setLanguage("en-US");
  for (const Case& c : cases) {
    const JSONValue state = parseJSON(c.state);
    EXPECT_EQ(nativeRelationshipCoordinates(state), c.spoken) << c.name;
    EXPECT_EQ(nativeRelationshipMarker(state, 200, 210), c.marker) << c.name;
  }
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(nativeRelationshipCoordinates(parseJSON(R"({"relationshipStyleX":-12.7,"relationshipStyleY":30})")),
            "等你开口 12 · 带刺 30");
}

}  // namespace

}  // namespace kw
