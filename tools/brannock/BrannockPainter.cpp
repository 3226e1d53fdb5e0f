#include "tools/brannock/BrannockPainter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw::brannock {

namespace {

constexpr double kPi = 3.14159265358979323846;

// sin on [-π/2, π/2] by its Taylor polynomial to x^15: below 1e-12 off.
double sinSmall(double x) {
  const double x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n <= 7; ++n) {
    term = -term * x2 / static_cast<double>((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

}  // namespace

double sinDegrees(double degrees) {
  double d = degrees - 360.0 * std::floor(degrees / 360.0);  // 0 .. 360
  if (d > 180) d -= 360;                                     // -180 .. 180
  if (d > 90) d = 180 - d;
  if (d < -90) d = -180 - d;
  return sinSmall(d * kPi / 180);
}

double cosDegrees(double degrees) { return sinDegrees(degrees + 90); }

P rotated(P p, P c, double degrees) {
  const double s = sinDegrees(degrees), k = cosDegrees(degrees);
  return {c.x + (p.x - c.x) * k - (p.y - c.y) * s, c.y + (p.y - c.y) * k + (p.x - c.x) * s};
}

Colour hex(std::uint32_t rgb, double alpha) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

Shape circle(P c, double r) {
  return [=](P p) { return std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y)) - r; };
}

// Scaled to the smaller radius: not exact, but smooth and close enough at
// the edge for antialiasing.
Shape ellipse(P c, double rx, double ry) {
  return [=](P p) {
    const double dx = (p.x - c.x) / rx, dy = (p.y - c.y) / ry;
    return (std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry);
  };
}

Shape box(P c, double hw, double hh, double r) {
  return [=](P p) {
    const double qx = std::fabs(p.x - c.x) - hw + r, qy = std::fabs(p.y - c.y) - hh + r;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
  };
}

namespace {

double segmentDistance(P p, P a, P b) {
  const P ab = b - a, ap = p - a;
  const double len = ab.x * ab.x + ab.y * ab.y;
  const double t = len > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len, 0.0, 1.0) : 0.0;
  const P q = a + ab * t;
  return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
}

std::vector<P> catmullRom(const std::vector<P>& points, bool closed) {
  std::vector<P> out;
  const std::size_t n = points.size();
  if (n < 3) return points;
  const std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const auto at = [&](std::ptrdiff_t k) {
      if (closed) return points[static_cast<std::size_t>((k % static_cast<std::ptrdiff_t>(n) + n) % n)];
      return points[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(k, 0, static_cast<std::ptrdiff_t>(n) - 1))];
    };
    const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i);
    const P p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
    for (int s = 0; s < 8; ++s) {
      const double t = s / 8.0, t2 = t * t, t3 = t2 * t;
      const auto blend = [&](double a, double b, double c, double d) {
        return 0.5 * ((2 * b) + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
      };
      out.push_back({blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y)});
    }
  }
  if (!closed) out.push_back(points.back());
  return out;
}

}  // namespace

Shape segment(P a, P b, double r) {
  return [=](P p) { return segmentDistance(p, a, b) - r; };
}

Shape polygon(const std::vector<P>& points, bool smooth) {
  const std::vector<P> poly = smooth ? catmullRom(points, true) : points;
  return [poly](P p) {
    double d = std::numeric_limits<double>::infinity();
    bool inside = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      const P a = poly[j], b = poly[i];
      d = std::min(d, segmentDistance(p, a, b));
      if ((b.y > p.y) != (a.y > p.y) && p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
    }
    return inside ? -d : d;
  };
}

Shape stroke(const std::vector<P>& points, double r, bool smooth) {
  const std::vector<P> line = smooth ? catmullRom(points, false) : points;
  return [line, r](P p) {
    double d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < line.size(); ++i) d = std::min(d, segmentDistance(p, line[i], line[i + 1]));
    return d - r;
  };
}

Shape unite(Shape a, Shape b) {
  return [a, b](P p) { return std::min(a(p), b(p)); };
}
Shape intersect(Shape a, Shape b) {
  return [a, b](P p) { return std::max(a(p), b(p)); };
}
Shape subtract(Shape a, Shape b) {
  return [a, b](P p) { return std::max(a(p), -b(p)); };
}
Shape grow(Shape a, double by) {
  return [a, by](P p) { return a(p) - by; };
}
Shape moved(Shape a, P by) {
  return [a, by](P p) { return a(p - by); };
}

Layer::Layer(double x0, double y0, double x1, double y1, double scale)
    : width_(static_cast<int>(std::ceil((x1 - x0) * scale))),
      height_(static_cast<int>(std::ceil((y1 - y0) * scale))),
      x0_(x0),
      y0_(y0),
      scale_(scale),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0.0) {}

double Layer::coverage(const Shape& shape, P p) const { return std::clamp(0.5 - shape(p) * scale_, 0.0, 1.0); }

void Layer::fillWithin(const Shape& shape, const Shape& clip, Colour c) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const P p{x0_ + (x + 0.5) / scale_, y0_ + (y + 0.5) / scale_};
      double a = coverage(shape, p);
      if (a <= 0) continue;
      if (clip) a *= coverage(clip, p);
      a *= c.a;
      if (a <= 0) continue;
      double* px = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
      px[0] = c.r * a + px[0] * (1 - a);
      px[1] = c.g * a + px[1] * (1 - a);
      px[2] = c.b * a + px[2] * (1 - a);
      px[3] = a + px[3] * (1 - a);
    }
  }
}

void Layer::fill(const Shape& shape, Colour c) { fillWithin(shape, nullptr, c); }

void Layer::inked(const Shape& shape, Colour fillColour, Colour shadow, Colour ink, double width, P light) {
  fill(shape, ink);
  const Shape inner = grow(shape, -width);
  fill(inner, fillColour);
  fillWithin(
      inner, [shape, light](P p) { return -shape(p - light); }, shadow);
}

std::vector<std::uint8_t> Layer::rgba() const {
  std::vector<std::uint8_t> out(pixels_.size());
  for (std::size_t i = 0; i < pixels_.size(); i += 4) {
    const double a = pixels_[i + 3];
    for (int c = 0; c < 3; ++c) {
      const double v = a > 0 ? pixels_[i + c] / a : 0;
      out[i + c] = static_cast<std::uint8_t>(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 0.5));
    }
    out[i + 3] = static_cast<std::uint8_t>(std::floor(std::clamp(a, 0.0, 1.0) * 255 + 0.5));
  }
  return out;
}

}  // namespace kw::brannock
