#include "character/rig/DeformerTransforms.h"

#include <cmath>

#include "character/rig/InterpolationKernels.h"
#include "character/rig/ModelUpdate.h"
#include "character/rig/RigLog.h"

namespace kw::rig {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

struct Vec {
  float x, y;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(float s, Vec a) { return {s * a.x, s * a.y}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s}; }

// The affine frame that continues a warp grid outside its unit square,
// built from the grid's four corners.
struct OuterFrame {
  Vec origin, axisX, axisY;

  Vec at(float x, float y) const { return origin + x * axisX + y * axisY; }
};

OuterFrame outerFrame(const float* g, std::int32_t rows, std::int32_t columns) {
  const std::int64_t stride = columns + std::int64_t{1};
  const Vec p00{g[0], g[1]};
  const Vec p0c{g[2 * columns], g[2 * columns + 1]};
  const Vec pr0{g[2 * rows * stride], g[2 * rows * stride + 1]};
  const Vec prc{g[2 * (rows * stride + columns)], g[2 * (rows * stride + columns) + 1]};
  const Vec d1 = prc - p00;
  const Vec d2 = p0c - pr0;
  OuterFrame frame;
  frame.axisX = (d2 + d1) * 0.5f;
  frame.axisY = (d1 - d2) * 0.5f;
  frame.origin = (p00 + p0c + pr0 + prc) * 0.25f - d1 * 0.5f;
  return frame;
}

std::int32_t cellOf(float scaled, std::int32_t cells) {
  const std::int32_t cell = truncateToInt32(scaled);
  if (cell >= cells) return cells - 1;
  return cell < 0 ? 0 : cell;
}

// A quad split along q10-q01.
Vec splitQuad(Vec q00, Vec q10, Vec q01, Vec q11, float tx, float ty) {
  if (tx + ty > 1.0f) return q11 + (1.0f - tx) * (q01 - q11) + (1.0f - ty) * (q10 - q11);
  return q00 + tx * (q10 - q00) + ty * (q01 - q00);
}

class WarpGrid {
 public:
  WarpGrid(const float* g, std::int32_t rows, std::int32_t columns, bool quad)
      : g_(g), rows_(rows), columns_(columns), quad_(quad) {}

  Vec point(std::int64_t index) const { return {g_[2 * index], g_[2 * index + 1]}; }
  Vec at(std::int64_t row, std::int64_t column) const { return point(row * (columns_ + std::int64_t{1}) + column); }

  Vec transform(float x, float y) {
    const float sx = x * static_cast<float>(columns_);
    const float sy = y * static_cast<float>(rows_);
    if (x >= 0.0f && x < 1.0f && y >= 0.0f && y < 1.0f) return inside(sx, sy);
    if (!haveFrame_) {
      frame_ = outerFrame(g_, rows_, columns_);
      haveFrame_ = true;
    }
    if (!(x > -2.0f && x < 3.0f && y > -2.0f && y < 3.0f)) return frame_.at(x, y);
    return band(x, y, sx, sy);
  }

 private:
  Vec inside(float sx, float sy) const {
    const std::int32_t c = cellOf(sx, columns_);
    const std::int32_t r = cellOf(sy, rows_);
    const float tx = sx - static_cast<float>(c);
    const float ty = sy - static_cast<float>(r);
    const Vec g00 = at(r, c);
    const Vec g10 = at(r, c + 1);
    const Vec g01 = at(r + 1, c);
    const Vec g11 = at(r + 1, c + 1);
    if (quad_) {
      return (1.0f - ty) * tx * g10 + (1.0f - ty) * (1.0f - tx) * g00 + ty * (1.0f - tx) * g01 + ty * tx * g11;
    }
    if (tx + ty <= 1.0f) return tx * g10 + ((1.0f - tx) - ty) * g00 + ty * g01;
    return (1.0f - tx) * g01 + (tx - 1.0f + ty) * g11 + (1.0f - ty) * g10;
  }

  // Points of the outer frame along a grid line: a fraction along one axis
  // and a constant (-2, 1 or 3) along the other.
  Vec alongX(float fraction, float k) const { return frame_.origin + fraction * frame_.axisX + k * frame_.axisY; }
  Vec alongY(float k, float fraction) const { return frame_.origin + k * frame_.axisX + fraction * frame_.axisY; }
  Vec onlyY(float k) const { return frame_.origin + k * frame_.axisY; }
  Vec onlyX(float k) const { return frame_.origin + k * frame_.axisX; }

  Vec band(float x, float y, float sx, float sy) const {
    const float rows = static_cast<float>(rows_);
    const float columns = static_cast<float>(columns_);
    const std::int64_t R = rows_;
    const std::int64_t C = columns_;
    if (x <= 0.0f) {
      const float tx = (x + 2.0f) / 2.0f;
      if (y <= 0.0f) {
        return splitQuad(frame_.at(-2.0f, -2.0f), onlyY(-2.0f), onlyX(-2.0f), at(0, 0), tx, (y + 2.0f) / 2.0f);
      }
      if (y >= 1.0f) {
        return splitQuad(alongY(-2.0f, 1.0f), at(R, 0), frame_.at(-2.0f, 3.0f), onlyY(3.0f), tx, (y - 1.0f) / 2.0f);
      }
      const std::int32_t r = cellOf(sy, rows_);
      return splitQuad(alongY(-2.0f, static_cast<float>(r) / rows), at(r, 0),
                       alongY(-2.0f, static_cast<float>(r + 1) / rows), at(r + 1, 0), tx, sy - static_cast<float>(r));
    }
    if (x >= 1.0f) {
      const float tx = (x - 1.0f) / 2.0f;
      if (y <= 0.0f) {
        return splitQuad(alongY(1.0f, -2.0f), frame_.at(3.0f, -2.0f), at(0, C), onlyX(3.0f), tx, (y + 2.0f) / 2.0f);
      }
      if (y >= 1.0f) {
        return splitQuad(at(R, C), alongY(3.0f, 1.0f), alongX(1.0f, 3.0f), frame_.at(3.0f, 3.0f), tx,
                         (y - 1.0f) / 2.0f);
      }
      const std::int32_t r = cellOf(sy, rows_);
      return splitQuad(at(r, C), alongY(3.0f, static_cast<float>(r) / rows), at(r + 1, C),
                       alongY(3.0f, static_cast<float>(r + 1) / rows), tx, sy - static_cast<float>(r));
    }
    const std::int32_t c = cellOf(sx, columns_);
    const float tx = sx - static_cast<float>(c);
    if (y <= 0.0f) {
      return splitQuad(alongX(static_cast<float>(c) / columns, -2.0f),
                       alongX(static_cast<float>(c + 1) / columns, -2.0f), at(0, c), at(0, c + 1), tx,
                       (y + 2.0f) / 2.0f);
    }
    return splitQuad(at(R, c), at(R, c + 1), alongX(static_cast<float>(c) / columns, 3.0f),
                     alongX(static_cast<float>(c + 1) / columns, 3.0f), tx, (y - 1.0f) / 2.0f);
  }

  const float* g_;
  std::int32_t rows_;
  std::int32_t columns_;
  bool quad_;
  bool haveFrame_ = false;
  OuterFrame frame_{};
};

RotationCoefficients rotationCoefficients(const ModelInstance& m, std::int32_t r) {
  const float baseAngle = m.t.f32(SecRotationBaseAngle)[r];
  const float theta = ((baseAngle + m.rotationAngle[r]) * kPi) / 180.0f;
  const float s = std::sin(theta);
  const float c = std::cos(theta);
  const float k = m.rotationScale[r];
  const float rx = m.rotationReflectX[r] != 0 ? -1.0f : 1.0f;
  const float ry = m.rotationReflectY[r] != 0 ? -1.0f : 1.0f;
  RotationCoefficients out;
  out.a = k * c * rx;
  out.b = k * s * rx;
  out.e = k * (-s) * ry;
  out.f = k * c * ry;
  out.originX = m.rotationOriginX[r];
  out.originY = m.rotationOriginY[r];
  return out;
}

// Colours of a deformer: its own, or combined with its parent's (multiply
// multiplies, screen screens). No clamping at this level.
void combineColors(ModelInstance& m, std::int32_t d, std::int32_t parent, const float* multiply, const float* screen) {
  float* finalMultiply = m.deformerFinalMultiply + 4 * d;
  float* finalScreen = m.deformerFinalScreen + 4 * d;
  for (int ch = 0; ch < 3; ++ch) {
    if (parent < 0) {
      finalMultiply[ch] = multiply[ch];
      finalScreen[ch] = screen[ch];
    } else {
      const float pm = m.deformerFinalMultiply[4 * parent + ch];
      const float ps = m.deformerFinalScreen[4 * parent + ch];
      finalMultiply[ch] = multiply[ch] * pm;
      finalScreen[ch] = std::fma(-screen[ch], ps, screen[ch] + ps);
    }
  }
  finalMultiply[3] = 1.0f;
  finalScreen[3] = 1.0f;
}

Vec transformPoint(const ModelInstance& m, std::int32_t d, Vec p) {
  float in[2] = {p.x, p.y};
  float out[2];
  transformPoints(m, d, in, out, 1);
  return {out[0], out[1]};
}

bool nonZero(Vec v) { return v.x != 0.0f || v.y != 0.0f; }

void transformWarp(ModelInstance& m, std::int32_t d, std::int32_t w, std::int32_t parent) {
  if (parent < 0) {
    m.deformerFinalOpacity[d] = m.warpOpacity[w];
    m.deformerFinalScale[d] = 1.0f;
  } else {
    transformPoints(m, parent, m.warpPoints[w], m.warpPoints[w], m.t.i32(SecWarpPointCount)[w]);
    m.deformerFinalOpacity[d] = m.warpOpacity[w] * m.deformerFinalOpacity[parent];
    m.deformerFinalScale[d] = m.deformerFinalScale[parent];
  }
  if (m.version >= 4) combineColors(m, d, parent, m.warpMultiply + 4 * w, m.warpScreen + 4 * w);
}

// The angle by which a parent turns the space around `origin`, found by
// probing a short step along the reference direction.
float parentTurn(const ModelInstance& m, std::int32_t parent, Vec origin, Vec mapped) {
  const bool rotationParent = m.t.i32(SecDeformerType)[parent] == 1;
  const float u = rotationParent ? -10.0f : -0.1f;
  Vec direction{0.0f, u};  // kept when no probe moves
  bool found = false;
  float v = 1.0f;
  for (int attempt = 0; attempt < 10 && !found; ++attempt) {
    const Vec t1 = transformPoint(m, parent, {origin.x + v * 0.0f, origin.y + v * u});
    const Vec d1 = t1 - mapped;
    if (nonZero(d1)) {
      direction = d1;
      found = true;
      break;
    }
    const Vec t2 = transformPoint(m, parent, {origin.x + v * -0.0f, origin.y - v * u});
    const Vec d2 = t2 - mapped;
    if (nonZero(d2)) {
      direction = {-d2.x, -d2.y};
      found = true;
      break;
    }
    v = v * 0.1f;
  }
  if (!found) logMessage("[KWM] [W]RotationDeformer: Not found transformed Direction.\n");
  float d = std::atan2(u, 0.0f) - std::atan2(direction.y, direction.x);
  while (d < -kPi) d += kTwoPi;
  while (d > kPi) d -= kTwoPi;
  return d;
}

void transformRotation(ModelInstance& m, std::int32_t d, std::int32_t r, std::int32_t parent) {
  if (parent < 0) {
    m.deformerFinalOpacity[d] = m.rotationOpacity[r];
    m.deformerFinalScale[d] = m.rotationScale[r];
  } else {
    const Vec origin{m.rotationOriginX[r], m.rotationOriginY[r]};
    const Vec mapped = transformPoint(m, parent, origin);
    const float turn = parentTurn(m, parent, origin, mapped);
    m.rotationAngle[r] += (turn * -180.0f) / kPi;
    m.rotationOriginX[r] = mapped.x;
    m.rotationOriginY[r] = mapped.y;
    m.deformerFinalOpacity[d] = m.rotationOpacity[r] * m.deformerFinalOpacity[parent];
    m.rotationScale[r] = m.rotationScale[r] * m.deformerFinalScale[parent];
    m.deformerFinalScale[d] = m.rotationScale[r];
  }
  if (m.version >= 4) combineColors(m, d, parent, m.rotationMultiply + 4 * r, m.rotationScreen + 4 * r);
}

}  // namespace

void transformDeformer(ModelInstance& m, std::int32_t d) {
  const std::int32_t parent = m.t.i32(SecDeformerParentDeformer)[d];
  const std::int32_t index = m.t.i32(SecDeformerTypeIndex)[d];
  switch (m.t.i32(SecDeformerType)[d]) {
    case 0:
      transformWarp(m, d, index, parent);
      break;
    case 1:
      transformRotation(m, d, index, parent);
      break;
    default:
      break;  // refused by the consistency test; reported by the update
  }
}

void transformPoints(const ModelInstance& m, std::int32_t d, const float* in, float* out, std::int32_t points) {
  const std::int32_t index = m.t.i32(SecDeformerTypeIndex)[d];
  switch (m.t.i32(SecDeformerType)[d]) {
    case 0: {
      const bool quad = m.version >= 2 && m.t.i32(SecWarpQuad)[index] != 0;
      WarpGrid grid(m.warpPoints[index], m.t.i32(SecWarpRows)[index], m.t.i32(SecWarpColumns)[index], quad);
      for (std::int32_t i = 0; i < points; ++i) {
        const Vec p = grid.transform(in[2 * i], in[2 * i + 1]);
        out[2 * i] = p.x;
        out[2 * i + 1] = p.y;
      }
      break;
    }
    case 1:
      interpolationKernels().rotate(in, out, points, rotationCoefficients(m, index));
      break;
    default:
      if (in != out) {
        for (std::int32_t i = 0; i < 2 * points; ++i) out[i] = in[i];
      }
      break;
  }
}

}  // namespace kw::rig
