#include "tools/brannock/BrannockRigBuilder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kw::brannock {

RigBuilder::RigBuilder(Canvas canvas) : canvas_(canvas) {
  model_.canvas.pixelsPerUnit = static_cast<float>(canvas.pixelsPerUnit);
  model_.canvas.originX = static_cast<float>(canvas.originX);
  model_.canvas.originY = static_cast<float>(canvas.originY);
  model_.canvas.width = static_cast<float>(canvas.width);
  model_.canvas.height = static_cast<float>(canvas.height);
  model_.canvas.verticalAxisUp = true;
}

void RigBuilder::parameter(const std::string& id, double minimum, double maximum, double value) {
  rig3::Parameter p;
  p.id = id;
  p.minimum = static_cast<float>(minimum);
  p.maximum = static_cast<float>(maximum);
  p.defaultValue = static_cast<float>(value);
  parameters_[id] = static_cast<int>(model_.parameters.size());
  model_.parameters.push_back(p);
}

// Coordinates of a design point for the children of a deformer: offsets
// in model units from a rotation's origin, or the unit square of a warp
// (row 0 at the bottom).
P RigBuilder::toChild(int frame, P d) const {
  if (frame < 0) return canvas_.toModel(d);
  const Frame& f = frames_[static_cast<std::size_t>(frame)];
  if (f.rotation) {
    const P a = canvas_.toModel(d), o = canvas_.toModel(f.origin);
    return {a.x - o.x, a.y - o.y};
  }
  return {(d.x - f.min.x) / (f.max.x - f.min.x), (f.max.y - d.y) / (f.max.y - f.min.y)};
}

std::vector<std::vector<double>> RigBuilder::combinations(const std::vector<Axis>& axes) const {
  // Keyform index i0 + n0 × (i1 + n1 × ...): the first axis varies fastest.
  std::vector<std::vector<double>> ordered;
  std::size_t total = 1;
  for (const Axis& a : axes) total *= a.keys.size();
  for (std::size_t index = 0; index < total; ++index) {
    std::vector<double> k;
    std::size_t rest = index;
    for (const Axis& a : axes) {
      k.push_back(a.keys[rest % a.keys.size()]);
      rest /= a.keys.size();
    }
    ordered.push_back(k);
  }
  return ordered;
}

std::vector<rig3::Axis> RigBuilder::rigAxes(const std::vector<Axis>& axes) const {
  std::vector<rig3::Axis> out;
  for (const Axis& a : axes) {
    const auto p = parameters_.find(a.parameter);
    if (p == parameters_.end()) throw std::invalid_argument("unknown parameter " + a.parameter);
    rig3::Axis axis;
    axis.parameter = p->second;
    for (double k : a.keys) axis.keys.push_back(static_cast<float>(k));
    out.push_back(axis);
  }
  return out;
}

int RigBuilder::rotation(const std::string& id, int parent, P origin, std::vector<Axis> axes,
                         std::function<double(const std::vector<double>&)> angle,
                         std::function<Colour(const std::vector<double>&)> tint) {
  rig3::Deformer d;
  d.id = id;
  d.type = rig3::DeformerType::Rotation;
  d.parentDeformer = parent;
  d.axes = rigAxes(axes);
  const P o = toChild(parent, origin);
  for (const auto& keys : combinations(axes)) {
    rig3::RotationKeyform k;
    k.originX = static_cast<float>(o.x);
    k.originY = static_cast<float>(o.y);
    k.angle = static_cast<float>(angle(keys));
    if (tint) {
      const Colour c = tint(keys);
      k.colors.multiply[0] = static_cast<float>(c.r);
      k.colors.multiply[1] = static_cast<float>(c.g);
      k.colors.multiply[2] = static_cast<float>(c.b);
    }
    d.rotationKeyforms.push_back(k);
  }
  frames_.push_back({true, origin, {}, {}, parent});
  model_.deformers.push_back(d);
  return static_cast<int>(model_.deformers.size()) - 1;
}

int RigBuilder::warp(const std::string& id, int parent, P topLeft, P bottomRight, int columns, int rows,
                     std::vector<Axis> axes, std::function<P(const std::vector<double>&, P)> displace) {
  rig3::Deformer d;
  d.id = id;
  d.type = rig3::DeformerType::Warp;
  d.parentDeformer = parent;
  d.rows = rows;
  d.columns = columns;
  d.quad = true;
  d.axes = rigAxes(axes);
  for (const auto& keys : combinations(axes)) {
    rig3::WarpKeyform k;
    // Row 0 lies at the bottom of the rectangle (model y grows upwards).
    for (int r = 0; r <= rows; ++r) {
      for (int c = 0; c <= columns; ++c) {
        const P rest{topLeft.x + (bottomRight.x - topLeft.x) * c / columns,
                     bottomRight.y - (bottomRight.y - topLeft.y) * r / rows};
        const P moved = displace(keys, rest);
        const P q = toChild(parent, moved);
        k.points.push_back(static_cast<float>(q.x));
        k.points.push_back(static_cast<float>(q.y));
      }
    }
    d.warpKeyforms.push_back(k);
  }
  frames_.push_back({false, {}, topLeft, bottomRight, parent});
  model_.deformers.push_back(d);
  return static_cast<int>(model_.deformers.size()) - 1;
}

void RigBuilder::mesh(Mesh m) { meshes_.push_back(std::move(m)); }

void RigBuilder::behind(const std::string& id, std::vector<std::string> front, double margin) {
  const int index = meshIndex(id);
  if (index < 0) throw std::invalid_argument("unknown mesh " + id);
  meshes_[static_cast<std::size_t>(index)].behind = std::move(front);
  meshes_[static_cast<std::size_t>(index)].behindMargin = margin;
}

int RigBuilder::meshIndex(const std::string& id) const {
  for (std::size_t i = 0; i < meshes_.size(); ++i) {
    if (meshes_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// The triangles worth drawing: something is painted under them (a texel
// within two texels of the triangle's box is not transparent, so filtered
// edges stay), and they are not always hidden behind the meshes in front.
std::vector<std::uint16_t> RigBuilder::visibleTriangles(const Mesh& m) const {
  const Layer& l = *m.region.layer;
  const std::vector<std::uint8_t> pixels = l.rgba();
  struct Cover {
    const Layer* layer;
    std::vector<std::uint8_t> rgba;
  };
  std::vector<Cover> covers;
  for (const std::string& id : m.behind) {
    const int index = meshIndex(id);
    if (index < 0) throw std::invalid_argument("unknown mesh in front: " + id);
    const Layer* front = meshes_[static_cast<std::size_t>(index)].region.layer.get();
    covers.push_back({front, front->rgba()});
  }
  const auto opaqueInFront = [&](P p) {
    for (const Cover& c : covers) {
      const int x = static_cast<int>(std::floor((p.x - c.layer->x0()) * c.layer->scale()));
      const int y = static_cast<int>(std::floor((p.y - c.layer->y0()) * c.layer->scale()));
      if (x < 0 || y < 0 || x >= c.layer->width() || y >= c.layer->height()) continue;
      if (c.rgba[(static_cast<std::size_t>(y) * c.layer->width() + x) * 4 + 3] == 255) return true;
    }
    return false;
  };
  std::vector<std::uint16_t> kept;
  for (std::size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
    P lo{1e9, 1e9}, hi{-1e9, -1e9};
    for (std::size_t k = 0; k < 3; ++k) {
      const P p = m.points[m.triangles[t + k]];
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    const int ix0 = std::max(0, static_cast<int>(std::floor((lo.x - l.x0()) * l.scale())) - 2);
    const int ix1 = std::min(l.width() - 1, static_cast<int>(std::ceil((hi.x - l.x0()) * l.scale())) + 2);
    const int iy0 = std::max(0, static_cast<int>(std::floor((lo.y - l.y0()) * l.scale())) - 2);
    const int iy1 = std::min(l.height() - 1, static_cast<int>(std::ceil((hi.y - l.y0()) * l.scale())) + 2);
    bool painted = false;
    for (int y = iy0; y <= iy1 && !painted; ++y) {
      for (int x = ix0; x <= ix1 && !painted; ++x) {
        painted = pixels[(static_cast<std::size_t>(y) * l.width() + x) * 4 + 3] != 0;
      }
    }
    bool hidden = !covers.empty();
    for (double y = lo.y - m.behindMargin; y <= hi.y + m.behindMargin && hidden; y += 1) {
      for (double x = lo.x - m.behindMargin; x <= hi.x + m.behindMargin && hidden; x += 1)
        hidden = opaqueInFront({x, y});
    }
    if (painted && !hidden) kept.insert(kept.end(), m.triangles.begin() + t, m.triangles.begin() + t + 3);
  }
  return kept;
}

std::vector<RigBuilder::Atlas> RigBuilder::finish(int width) {
  // Shelf packing per texture, in mesh order, with room around each region
  // so that the smaller mip levels do not mix neighbours.
  constexpr int kPad = 12;
  int textures = 0;
  for (const Mesh& m : meshes_) textures = std::max(textures, m.region.texture + 1);
  std::vector<Atlas> atlases(static_cast<std::size_t>(textures));
  for (int t = 0; t < textures; ++t) {
    Atlas& a = atlases[static_cast<std::size_t>(t)];
    const auto whole = std::find_if(meshes_.begin(), meshes_.end(),
                                    [&](const Mesh& m) { return m.region.texture == t && m.region.whole; });
    if (whole != meshes_.end()) {
      a.width = whole->region.layer->width();
      a.height = whole->region.layer->height();
      a.rgba = whole->region.layer->rgba();
      continue;
    }
    int x = kPad, y = kPad, shelf = 0;
    for (Mesh& m : meshes_) {
      if (m.region.texture != t || !m.region.layer) continue;
      const Layer& l = *m.region.layer;
      if (x + l.width() + kPad > width) {
        x = kPad;
        y += shelf + 2 * kPad;
        shelf = 0;
      }
      m.region.x = x;
      m.region.y = y;
      x += l.width() + 2 * kPad;
      shelf = std::max(shelf, l.height());
    }
    a.width = width;
    a.height = (y + shelf + kPad + 255) / 256 * 256;
    a.rgba.assign(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height) * 4, 0);
    for (const Mesh& m : meshes_) {
      if (m.region.texture != t || !m.region.layer) continue;
      const std::vector<std::uint8_t> pixels = m.region.layer->rgba();
      const int w = m.region.layer->width();
      for (int row = 0; row < m.region.layer->height(); ++row) {
        std::copy(pixels.begin() + static_cast<std::ptrdiff_t>(row) * w * 4,
                  pixels.begin() + static_cast<std::ptrdiff_t>(row + 1) * w * 4,
                  a.rgba.begin() + (static_cast<std::ptrdiff_t>(m.region.y + row) * a.width + m.region.x) * 4);
      }
    }
  }

  model_.artMeshes.clear();
  rig3::DrawOrderGroup group;
  for (const Mesh& m : meshes_) {
    rig3::ArtMesh a;
    a.id = m.id;
    a.parentDeformer = m.parent;
    a.texture = m.region.texture;
    a.constantFlags = m.flags;
    const Atlas& atlas = atlases[static_cast<std::size_t>(m.region.texture)];
    for (std::size_t i = 0; i < m.points.size(); ++i) {
      if (!m.uvs.empty()) {
        a.uvs.push_back(static_cast<float>(m.uvs[2 * i]));
        a.uvs.push_back(static_cast<float>(m.uvs[2 * i + 1]));
        continue;
      }
      const Layer& l = *m.region.layer;
      const double tx = m.region.x + (m.points[i].x - l.x0()) * l.scale();
      const double ty = m.region.y + (m.points[i].y - l.y0()) * l.scale();
      a.uvs.push_back(static_cast<float>(tx / atlas.width));
      a.uvs.push_back(static_cast<float>(1 - ty / atlas.height));
    }
    a.indices = m.region.layer && m.uvs.empty() ? visibleTriangles(m) : m.triangles;
    for (const std::string& mask : m.masks) {
      const int index = meshIndex(mask);
      if (index < 0) throw std::invalid_argument("unknown mask " + mask);
      a.masks.push_back(index);
    }
    a.axes = rigAxes(m.axes);
    for (const auto& keys : combinations(m.axes)) {
      std::vector<P> points = m.points;
      double opacity = 1;
      if (m.keyform) m.keyform(keys, points, opacity);
      rig3::ArtMeshKeyform k;
      k.opacity = static_cast<float>(opacity);
      k.drawOrder = static_cast<float>(m.drawOrder);
      for (const P& p : points) {
        const P q = toChild(m.parent, p);
        k.positions.push_back(static_cast<float>(q.x));
        k.positions.push_back(static_cast<float>(q.y));
      }
      a.keyforms.push_back(k);
    }
    group.objects.push_back({rig3::DrawOrderObject::Type::ArtMesh, static_cast<int>(model_.artMeshes.size()), -1});
    model_.artMeshes.push_back(a);
  }
  model_.groups = {group};
  return atlases;
}

}  // namespace kw::brannock
