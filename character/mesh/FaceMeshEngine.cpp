#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "character/mesh/FaceMeshRules.h"

// The face pass. Every shape works in one frame spanned by the two brow
// centres ("face axis"): along runs from the first brow to the second, one
// unit being their distance; across is perpendicular to it. Everything is
// computed in doubles and stored back as floats.
namespace {

constexpr double kPi = 3.14159265358979323846;

struct FaceAxis {
  double ax = 0, ay = 0, g = 0, mx = 0, my = 0;

  double along(double px, double py) const { return (ax * (px - mx) + ay * (py - my)) / g; }
  double across(double px, double py) const { return (ay * (px - mx) - ax * (py - my)) / g; }
  double x(double a, double c) const { return mx + ax * a + ay * c; }
  double y(double a, double c) const { return my + ay * a - ax * c; }
  void place(double a, double c, float* vertex) const {
    vertex[0] = static_cast<float>(x(a, c));
    vertex[1] = static_cast<float>(y(a, c));
  }
};

bool usable(const KWFaceMesh* m) { return m != nullptr && m->vertices != nullptr && m->count > 0; }
std::size_t vertexCount(const KWFaceMesh& m) { return m.count / 2; }

KWFaceMesh* lookup(KWFaceMesh* meshes, std::size_t count, const std::string& name) {
  for (std::size_t i = 0; i < count; ++i) {
    if (meshes[i].id != nullptr && std::strcmp(meshes[i].id, name.c_str()) == 0) return &meshes[i];
  }
  return nullptr;
}

void centreOf(const KWFaceMesh& m, double& x, double& y) {
  const std::size_t n = vertexCount(m);
  double sx = 0, sy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sx += m.vertices[2 * i];
    sy += m.vertices[2 * i + 1];
  }
  x = sx / static_cast<double>(n);
  y = sy / static_cast<double>(n);
}

// Least squares w = c0 + c1 D + c2 D² through the normal equations, by
// Gaussian elimination without pivoting. False when the fit is not finite.
bool fitParabola(const std::vector<double>& d, const std::vector<double>& w, double c[3]) {
  double s[5] = {0, 0, 0, 0, 0};
  double t[3] = {0, 0, 0};
  for (std::size_t i = 0; i < d.size(); ++i) {
    double p = 1;
    for (int k = 0; k < 5; ++k) {
      s[k] += p;
      if (k < 3) t[k] += w[i] * p;
      p *= d[i];
    }
  }
  double m[3][4] = {{s[0], s[1], s[2], t[0]}, {s[1], s[2], s[3], t[1]}, {s[2], s[3], s[4], t[2]}};
  for (int k = 0; k < 3; ++k) {
    for (int i = k + 1; i < 3; ++i) {
      const double f = m[i][k] / m[k][k];
      for (int j = k; j < 4; ++j) m[i][j] -= f * m[k][j];
    }
  }
  c[2] = m[2][3] / m[2][2];
  c[1] = (m[1][3] - m[1][2] * c[2]) / m[1][1];
  c[0] = (m[0][3] - m[0][1] * c[1] - m[0][2] * c[2]) / m[0][0];
  return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
}

// Pass A (angry) or B (brow shape) on one brow drawable.
void reshapeBrow(const KWFaceMeshRules& r, const FaceAxis& axis, KWFaceMesh& brow, double side, bool angry,
                 double weight, double out, double in, double flat) {
  const std::size_t n = vertexCount(brow);
  std::vector<double> d(n), w(n);
  double u = 0, v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double px = brow.vertices[2 * i], py = brow.vertices[2 * i + 1];
    d[i] = side * axis.along(px, py);
    w[i] = axis.across(px, py);
    if (i == 0 || d[i] < u) u = d[i];
    if (i == 0 || d[i] > v) v = d[i];
  }
  if (u == v) return;
  double c[3];
  if (!fitParabola(d, w, c)) return;
  const auto fitted = [&](double x) { return c[0] + c[1] * x + c[2] * x * x; };

  if (angry) {
    const double length = std::hypot(r.a2 - r.a0, r.b2 - r.b0);
    // Coincident target ends give no direction for the brow's own bumps:
    // the shape is degenerate and, like the other degenerate cases, skipped.
    if (!(length > 0)) return;
    const double nx = (r.b2 - r.b0) / length, ny = -(r.a2 - r.a0) / length;
    for (std::size_t i = 0; i < n; ++i) {
      const double h = (v - d[i]) / (v - u);
      const double rest = w[i] - fitted(d[i]);
      const double j = r.gOut + h * (r.gIn - r.gOut);
      const double ta = side * (r.a0 + (r.a2 - r.a0) * h + nx * rest * j);
      const double tc = r.b0 + (r.b2 - r.b0) * h - r.arch * std::sin(kPi * h) + ny * rest * j;
      float* vertex = brow.vertices + 2 * i;
      const double px = vertex[0], py = vertex[1];
      vertex[0] = static_cast<float>(px + weight * (axis.x(ta, tc) - px));
      vertex[1] = static_cast<float>(py + weight * (axis.y(ta, tc) - py));
    }
  } else {
    const double fu = fitted(u), fv = fitted(v);
    for (std::size_t i = 0; i < n; ++i) {
      const double h = (v - d[i]) / (v - u);
      const double f = fitted(d[i]);
      const double chord = fv + (fu - fv) * h;
      const double across = w[i] + out + (in - out) * h + flat * (chord - f);
      axis.place(side * d[i], across, brow.vertices + 2 * i);
    }
  }
  brow.changed = 1;
}

std::vector<KWFaceMesh*> collect(KWFaceMesh* meshes, std::size_t count, const std::vector<std::string>& names) {
  std::vector<KWFaceMesh*> found;
  for (const std::string& name : names) {
    KWFaceMesh* m = lookup(meshes, count, name);
    if (usable(m)) found.push_back(m);
  }
  return found;
}

struct Extent {
  double aMin = 0, aMax = 0, cMin = 0, cMax = 0;
  bool any = false;
};

Extent extentOf(const FaceAxis& axis, const std::vector<KWFaceMesh*>& group) {
  Extent e;
  for (const KWFaceMesh* m : group) {
    for (std::size_t i = 0; i < vertexCount(*m); ++i) {
      const double a = axis.along(m->vertices[2 * i], m->vertices[2 * i + 1]);
      const double c = axis.across(m->vertices[2 * i], m->vertices[2 * i + 1]);
      if (!e.any || a < e.aMin) e.aMin = a;
      if (!e.any || a > e.aMax) e.aMax = a;
      if (!e.any || c < e.cMin) e.cMin = c;
      if (!e.any || c > e.cMax) e.cMax = c;
      e.any = true;
    }
  }
  return e;
}

// Moves every vertex of a group to where `to` sends its face-axis point
// (along, across), and marks the group's drawables changed.
template <class To>
void moveGroup(const FaceAxis& axis, const std::vector<KWFaceMesh*>& group, To&& to) {
  for (KWFaceMesh* m : group) {
    for (std::size_t i = 0; i < vertexCount(*m); ++i) {
      float* vertex = m->vertices + 2 * i;
      const auto [a, c] = to(axis.along(vertex[0], vertex[1]), axis.across(vertex[0], vertex[1]));
      axis.place(a, c, vertex);
    }
    m->changed = 1;
  }
}

void reshapeEye(const KWFaceMeshRules& r, const FaceAxis& axis, const std::vector<KWFaceMesh*>& group, int shape,
                double side, double weight) {
  const Extent e = extentOf(axis, group);
  const double ac = (e.aMin + e.aMax) / 2, cc = (e.cMin + e.cMax) / 2, half = (e.aMax - e.aMin) / 2;
  if (!e.any || half == 0) return;
  moveGroup(axis, group, [&](double a, double c) {
    double ta = a, tc = c;
    switch (shape) {
      case 1: {
        const double line = cc - (e.cMax - e.cMin) / 2 * r.line;
        if (c < line) tc = line + (c - line) * r.compression;
        break;
      }
      case 2:
        tc = c + (a - ac) * r.droop * side;
        break;
      case 3:
        tc = c - (a - ac) * r.slant * side;
        break;
      case 4:
        ta = ac + (a - ac) * r.smallIris;
        tc = cc + (c - cc) * r.smallIris;
        break;
      case 5:
        ta = ac + (a - ac) * r.big;
        tc = cc + (c - cc) * r.big;
        break;
      case 6: {
        const double q = (a - ac) / half;
        tc = c - (1 - q * q) * r.smileEyes;
        break;
      }
    }
    return std::pair{a + weight * (ta - a), c + weight * (tc - c)};
  });
}

void catMouth(const KWFaceMeshRules& r, const FaceAxis& axis, KWFaceMesh* meshes, std::size_t count, double weight) {
  const std::vector<KWFaceMesh*> group = collect(meshes, count, r.mouthMeshes);
  const Extent e = extentOf(axis, group);
  const double half = (e.aMax - e.aMin) / 2, mid = (e.aMin + e.aMax) / 2;
  if (!e.any || half == 0) return;
  moveGroup(axis, group, [&](double a, double c) {
    const double s = std::sin(kPi * (a - mid) / half);
    return std::pair{a, c + weight * r.catMouth * (std::fabs(s) - 0.5)};
  });
}

void placeSticker(const KWFaceMeshRules& r, const FaceAxis& axis, KWFaceMesh& quad, const KWFaceMeshRules::Sticker& s,
                  double value) {
  double uMin = quad.baseUvs[0], uMax = uMin, vMin = quad.baseUvs[1], vMax = vMin;
  for (int k = 1; k < 4; ++k) {
    uMin = std::fmin(uMin, quad.baseUvs[2 * k]);
    uMax = std::fmax(uMax, quad.baseUvs[2 * k]);
    vMin = std::fmin(vMin, quad.baseUvs[2 * k + 1]);
    vMax = std::fmax(vMax, quad.baseUvs[2 * k + 1]);
  }
  const double cu = (uMin + uMax) / 2, cv = (vMin + vMax) / 2;
  const double angle = s.rotation * kPi / 180;
  for (int k = 0; k < 4; ++k) {
    const double right = quad.baseUvs[2 * k] > cu ? 1 : 0;
    const double top = quad.baseUvs[2 * k + 1] > cv ? 1 : 0;
    quad.uvs[2 * k] = static_cast<float>((s.x + s.width * right) / r.atlasSize);
    quad.uvs[2 * k + 1] = static_cast<float>(1 - (s.y + s.height * (1 - top)) / r.atlasSize);
    const double e = (right - 0.5) * s.size, f = (0.5 - top) * s.size;
    const double a = s.a + std::cos(angle) * e - std::sin(angle) * f;
    const double c = s.b + std::sin(angle) * e + std::cos(angle) * f;
    axis.place(a, c, quad.vertices + 2 * k);
  }
  quad.opacity = static_cast<float>(value);
  quad.changed = 1;
  quad.visible = 1;
}

}  // namespace

extern "C" void kw_face_mesh_apply(const KWFaceMeshRules* rules, KWFaceMesh* meshes, std::size_t meshCount,
                                   const double* reshapes, const double* stickers) {
  if (rules == nullptr || meshes == nullptr || reshapes == nullptr || stickers == nullptr) return;
  const KWFaceMeshRules& r = *rules;

  if (reshapes[8] > 0.5) {
    for (const std::string& name : r.highlights) {
      KWFaceMesh* m = lookup(meshes, meshCount, name);
      if (m != nullptr && m->vertices != nullptr) m->opacity = 0;
    }
  }

  // The quad's texture coordinates go back to the loaded ones every frame,
  // so a frame without a sticker shows the quad as the model has it.
  KWFaceMesh* quad = lookup(meshes, meshCount, r.stickerMesh);
  if (quad != nullptr && quad->uvs != nullptr && quad->baseUvs != nullptr) {
    std::memcpy(quad->uvs, quad->baseUvs, quad->count * sizeof(float));
  }

  KWFaceMesh* first = lookup(meshes, meshCount, r.brows[0].mesh);
  KWFaceMesh* second = lookup(meshes, meshCount, r.brows[1].mesh);
  if (!usable(first) || !usable(second)) return;
  double c1x, c1y, c2x, c2y;
  centreOf(*first, c1x, c1y);
  centreOf(*second, c2x, c2y);
  FaceAxis axis;
  axis.ax = c2x - c1x;
  axis.ay = c2y - c1y;
  axis.g = axis.ax * axis.ax + axis.ay * axis.ay;
  axis.mx = (c1x + c2x) / 2;
  axis.my = (c1y + c2y) / 2;
  if (axis.g == 0) return;

  for (const bool angry : {true, false}) {
    for (const KWFaceMeshRules::Brow& brow : r.brows) {
      const double* values = brow.side < 0 ? reshapes + 9 : reshapes + 12;
      if (angry ? reshapes[0] == 0 : (values[0] == 0 && values[1] == 0 && values[2] == 0)) continue;
      KWFaceMesh* m = lookup(meshes, meshCount, brow.mesh);
      if (!usable(m)) continue;
      reshapeBrow(r, axis, *m, brow.side, angry, reshapes[0], values[0], values[1], values[2]);
    }
  }

  for (int shape = 1; shape <= 6; ++shape) {
    const double weight = reshapes[shape];
    if (weight == 0) continue;
    for (const KWFaceMeshRules::Eye& eye : r.eyes) {
      reshapeEye(r, axis, collect(meshes, meshCount, shape == 4 ? eye.iris : eye.meshes), shape, eye.side, weight);
    }
  }

  if (reshapes[7] != 0) catMouth(r, axis, meshes, meshCount, reshapes[7]);

  int chosen = -1;
  for (int i = 0; i < 5 && chosen < 0; ++i) {
    if (stickers[i] > 0) chosen = i;
  }
  if (chosen < 0) return;
  if (quad != nullptr && quad->vertices != nullptr && quad->count == 8 && quad->uvs != nullptr &&
      quad->baseUvs != nullptr) {
    placeSticker(r, axis, *quad, r.stickers[static_cast<std::size_t>(chosen)], stickers[chosen]);
  }
}
