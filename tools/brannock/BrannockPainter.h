#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "character/render/RigImage.h"

// A small procedural painter for the character's textures. Shapes are
// signed distance functions in design units (the canvas pixels of the
// model, y down); a layer maps a design rectangle onto texels. Only +, -,
// ×, ÷ and square roots touch the pixels (trigonometry comes from the
// polynomials below), so every machine paints the same bytes.
namespace kw::brannock {

struct P {
  double x = 0, y = 0;
};
inline P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
inline P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
inline P operator*(P a, double s) { return {a.x * s, a.y * s}; }

// Sine and cosine of an angle in degrees, from a fixed polynomial.
double sinDegrees(double degrees);
double cosDegrees(double degrees);
P rotated(P p, P centre, double degrees);

struct Colour {
  double r = 0, g = 0, b = 0, a = 1;  // straight, 0 .. 1
};
Colour hex(std::uint32_t rgb, double alpha = 1);

// Negative inside, in design units.
using Shape = std::function<double(P)>;

Shape circle(P centre, double radius);
Shape ellipse(P centre, double rx, double ry);
Shape box(P centre, double halfWidth, double halfHeight, double radius);
Shape segment(P a, P b, double radius);
// A closed polygon; `smooth` rounds it through Catmull-Rom points first.
Shape polygon(const std::vector<P>& points, bool smooth = false);
// A stroke along an open polyline (smoothed when asked).
Shape stroke(const std::vector<P>& points, double radius, bool smooth = true);
Shape unite(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape grow(Shape a, double by);
Shape moved(Shape a, P by);

class Layer {
 public:
  // Texels for the design rectangle [x0, x1) × [y0, y1), `scale` texels
  // per design unit.
  Layer(double x0, double y0, double x1, double y1, double scale);

  void fill(const Shape& shape, Colour colour);
  // Fills `shape` only where `clip` is inside too.
  void fillWithin(const Shape& shape, const Shape& clip, Colour colour);
  // The house style: an outline of `width`, the fill, and a shadow on the
  // side away from the light, where the shape moved by `light` (a step
  // towards the light) no longer covers.
  void inked(const Shape& shape, Colour fill, Colour shadow, Colour ink, double width, P light);

  int width() const { return width_; }
  int height() const { return height_; }
  double x0() const { return x0_; }
  double y0() const { return y0_; }
  double scale() const { return scale_; }
  // Straight-alpha RGBA8 rows, top first.
  std::vector<std::uint8_t> rgba() const;

 private:
  double coverage(const Shape& shape, P p) const;
  int width_, height_;
  double x0_, y0_, scale_;
  std::vector<double> pixels_;  // premultiplied r, g, b, a
};

}  // namespace kw::brannock
