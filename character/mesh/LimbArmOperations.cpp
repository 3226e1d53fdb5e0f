#include <algorithm>
#include <cmath>
#include <limits>

#include "character/mesh/LimbFrame.h"

// The arm, shoulder and collar operations. An arm is five meshes (upper
// arm, forearm, hand, wrist band, sleeve); its joints are the means of
// vertex ranges, recomputed from the current vertices whenever an
// operation needs them, so two operations on one arm compound.
namespace kw::mesh {

namespace {

struct Joints {
  Point shoulder, elbow, wrist;
};

Point rangeMean(const std::vector<Point>& points, const std::vector<std::int32_t>& range) {
  const std::int32_t first = range[0], end = range[1];
  if (first >= end) return {};
  Point sum;
  for (std::int32_t i = first; i < end; ++i) {
    sum.x += points[static_cast<std::size_t>(i)].x;
    sum.y += points[static_cast<std::size_t>(i)].y;
  }
  const double n = static_cast<double>(end - first);
  return {sum.x / n, sum.y / n};
}

Point unit(Point v) {
  const double length = std::hypot(v.x, v.y);
  if (length == 0) return {0, 1};
  return {v.x / length, v.y / length};
}

// P in the frame of joint J with axis n, its across part stretched by
// 1 / cos h and turned by h: points on the joint's cross line land on the
// bisector of the bend, the same line for both segments.
Point miter(Point p, Point j, Point n, double h) {
  const double along = (p.x - j.x) * n.x + (p.y - j.y) * n.y;
  const double across = ((p.y - j.y) * n.x - (p.x - j.x) * n.y) / std::cos(h);
  const Point local{along * n.x - across * n.y, along * n.y + across * n.x};
  return rotate({j.x + local.x, j.y + local.y}, j, h);
}

double gaussian(Point p, Point centre, double radius) {
  const double dx = p.x - centre.x, dy = p.y - centre.y;
  return std::exp(-(dx * dx + dy * dy) / (radius * radius));
}

}  // namespace

namespace {

struct Arm {
  std::string upper, fore, hand, band, sleeve;
  double sign = 0;
};

Arm armOf(const KWLimbMeshRules& rules, const std::string& side) {
  const LimbOperation& record = rules.arms.at(side);
  Arm a;
  a.upper = record.text.at("upper");
  a.fore = record.text.at("fore");
  a.hand = record.text.at("hand");
  a.band = record.text.at("band");
  a.sleeve = record.text.at("sleeve");
  const auto sign = record.numbers.find("sign");
  a.sign = sign == record.numbers.end() ? 0 : sign->second;
  return a;
}

}  // namespace

void LimbFrame::arm(const LimbOperation& op) {
  if (op.text.count("when") != 0 && channel(op, "when") == 0) return;
  const Arm a = armOf(rules, op.text.at("side"));
  const std::vector<Point> upper = points(a.upper), fore = points(a.fore), hand = points(a.hand);
  const std::vector<Point> band = points(a.band), sleeve = points(a.sleeve);
  const Point s = rangeMean(upper, ring("shoulder"));
  const Point e = rangeMean(upper, ring("upperElbow"));
  const Point w = rangeMean(fore, ring("foreWrist"));

  const double ts = radians(channel(op, "shoulder") * a.sign);
  const double te = radians(channel(op, "elbow") * a.sign);
  const double tw = radians(channel(op, "wrist") * a.sign);
  const Point e2 = rotate(e, s, ts);
  const Point w2 = rotate(rotate(w, s, ts), e2, te);
  const Point au = unit({e2.x - s.x, e2.y - s.y});
  const Point af = unit({w2.x - e2.x, w2.y - e2.y});

  const auto shoulderTurn = [&](Point p) { return rotate(p, s, ts); };
  const auto elbowMiter = [&](Point p) { return miter(shoulderTurn(p), e2, au, te / 2); };
  const auto forearm = [&](Point p) { return rotate(shoulderTurn(p), e2, te); };
  const auto wristMiter = [&](Point p) { return miter(forearm(p), w2, af, tw / 2); };
  const auto applyRange = [&](const std::string& mesh, const std::vector<Point>& from, const char* range, auto&& map) {
    const std::vector<std::int32_t>& r = ring(range);
    for (std::int32_t i = r[0]; i < r[1]; ++i)
      set(mesh, static_cast<std::size_t>(i), map(from[static_cast<std::size_t>(i)]));
  };
  applyRange(a.upper, upper, "shoulder", shoulderTurn);
  applyRange(a.upper, upper, "upperElbow", elbowMiter);
  applyRange(a.fore, fore, "foreElbow", elbowMiter);
  applyRange(a.fore, fore, "foreWrist", wristMiter);
  applyRange(a.hand, hand, "handWrist", wristMiter);
  applyRange(a.hand, hand, "fingers", [&](Point p) { return rotate(forearm(p), w2, tw); });
  for (std::size_t i = 0; i < band.size(); ++i) set(a.band, i, rotate(forearm(band[i]), w2, tw / 2));
  for (std::size_t i = 0; i < sleeve.size(); ++i) set(a.sleeve, i, shoulderTurn(sleeve[i]));

  // The sleeve guard keeps the part of the sleeve behind the shoulder (on
  // the body's side) where it was, fading to full follow at the shoulder.
  if (op.flag("guard")) {
    const Point u = unit({e.x - s.x, e.y - s.y});
    const double g = constant("sleeveGuard");
    const std::vector<Point> moved = points(a.sleeve);
    for (std::size_t i = 0; i < sleeve.size(); ++i) {
      const Point& base = sleeve[i];
      const double t = clamp01((u.x * (base.x - s.x) + u.y * (base.y - s.y) + g) / g);
      set(a.sleeve, i, {base.x + t * (moved[i].x - base.x), base.y + t * (moved[i].y - base.y)});
    }
  }

  if (op.flag("shirt")) {
    std::vector<Point> shirt = points(rules.shirt);
    double minY = std::numeric_limits<double>::infinity(), maxY = -minY;
    for (const Point& p : shirt) {
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    const double cx = shirt[static_cast<std::size_t>(rules.collar)].x;
    const double raise = std::max(channel(op, "shoulder"), 0.0) / shirtConstant("angleUnit");
    const double lift = shirtConstant("lift");
    for (Point& p : shirt) {
      const double side = (cx - p.x) * a.sign;
      if (side <= 0) continue;
      const double f = std::exp(-std::pow(std::hypot(p.x - s.x, p.y - s.y) / shirtConstant("radius"), 2));
      const double q = smoothstep((side - shirtConstant("sideStart")) / shirtConstant("sideFade"));
      const Point turned = rotate(p, s, shirtConstant("k") * f * q * ts);
      const double share = std::pow(std::min(side / shirtConstant("sideWidth"), 1.0), shirtConstant("sidePower"));
      const double v = ratio(p.y - minY, maxY - minY);
      p = {turned.x - (1 - v) * share * raise * a.sign * lift * shirtConstant("inwardGain"),
           turned.y - share * raise * lift * (1 - v * shirtConstant("downGain"))};
    }
    setAll(rules.shirt, shirt);
  }
}

void LimbFrame::shoulder(const LimbOperation& op) {
  const double d = channel(op, "dy");
  if (d == 0) return;
  const Arm a = armOf(rules, op.text.at("side"));
  const Point s = rangeMean(points(a.upper), ring("shoulder"));
  for (const std::string* mesh : {&a.upper, &a.fore, &a.hand, &a.band, &a.sleeve}) {
    std::vector<Point> p = points(*mesh);
    for (Point& q : p) q.y += d;
    setAll(*mesh, p);
  }
  const double radius = constant("shoulderRadius");
  std::vector<Point> shirt = points(rules.shirt);
  for (Point& q : shirt) q.y += d * gaussian(q, s, radius);
  setAll(rules.shirt, shirt);
}

void LimbFrame::collar(const LimbOperation& op) {
  const double h = channel(op, "height");
  if (h == 0) return;
  const Arm left = armOf(rules, "L"), right = armOf(rules, "R");
  const Point sl = rangeMean(points(left.upper), ring("shoulder"));
  const Point sr = rangeMean(points(right.upper), ring("shoulder"));
  const double cx = collarPoint().x;
  for (const Arm* a : {&left, &right}) {
    for (const std::string* mesh : {&a->upper, &a->fore, &a->hand, &a->band, &a->sleeve}) {
      std::vector<Point> p = points(*mesh);
      for (Point& q : p) q.y -= h;
      setAll(*mesh, p);
    }
  }
  const double radius = constant("shoulderRadius");
  const bool sum = op.text.at("mode") == "sum";
  const auto centre = op.numbers.find("protectedCentre");
  const double z = centre == op.numbers.end() ? 0 : centre->second;
  std::vector<Point> shirt = points(rules.shirt);
  for (Point& q : shirt) {
    double w;
    if (sum) {
      w = std::min(gaussian(q, sl, radius) + gaussian(q, sr, radius), 1.0);
    } else {
      const Point& s = q.x < cx ? sl : sr;
      const double d = std::fabs(ratio(q.x - cx, s.x - cx));
      w = smoothstep((d - z) / (constant("protectedEdge") - z)) * gaussian(q, s, radius);
    }
    q.y -= h * w;
  }
  setAll(rules.shirt, shirt);
}

}  // namespace kw::mesh
