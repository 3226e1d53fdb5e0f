#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// One day of the bond curve.
struct NativeRelationshipCurvePoint {
  // The entry's "day" as received ("yyyy-MM-dd").
  std::string day;
  // That day at 00:00 UTC, in seconds since 1970.
  double date = 0;
  // The entry's "bond" truncated toward zero; 0 when it is missing, not a
  // number or not finite.
  double bond = 0;
  // The string elements of "crossedStages", in order.
  std::vector<std::string> stages;
  friend bool operator==(const NativeRelationshipCurvePoint&, const NativeRelationshipCurvePoint&) = default;
};

// The curve entries as points, earliest day first. An entry whose "day" is
// no calendar day (month 13, a missing day) is left out; entries of one day
// keep their order and are all kept.
std::vector<NativeRelationshipCurvePoint> nativeRelationshipCurvePoints(const JSONValue::Array& values);

// Where the curve is drawn in a frame of a given size: 4 points of inset,
// time across (at least one day wide), bond 0 to 100 from the bottom inset
// line to the top one, not clamped.
struct NativeRelationshipCurveGeometry {
  struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  // One position per point, in order.
  std::vector<Point> points;
  // Which positions begin a new sub-path of the line (the first one, and
  // every later point of the first point's day); the others join the one
  // before them.
  std::vector<bool> startsSubpath;
  // The end dot's centre: the last point's position.
  std::optional<Point> dot;
};

NativeRelationshipCurveGeometry nativeRelationshipCurveGeometry(const std::vector<NativeRelationshipCurvePoint>& points,
                                                                double width, double height);

// The curve's fixed height in points, and its end dot's diameter.
inline constexpr double nativeRelationshipCurveHeight = 36;
inline constexpr double nativeRelationshipCurveDotDiameter = 4;

// The curve's spoken value: each point as its month and day (UTC, the
// interface language's numeric "Md"), " · ", "关系" and the bond, joined by
// "; ". Empty without points.
std::string nativeRelationshipCurveValue(const std::vector<NativeRelationshipCurvePoint>& points);

}  // namespace kw
