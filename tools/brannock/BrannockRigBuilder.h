#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/brannock/BrannockPainter.h"
#include "tools/rig3/Rig3Model.h"

// Builds a rig3 model from parts described in design space (canvas pixels,
// y down): deformers as frames with keyforms given as displaced design
// points, art meshes with texture regions packed into an atlas.
namespace kw::brannock {

struct Canvas {
  double width = 320, height = 400, pixelsPerUnit = 160, originX = 160, originY = 380;
  P toModel(P design) const { return {(design.x - originX) / pixelsPerUnit, (originY - design.y) / pixelsPerUnit}; }
};

// One parameter axis of an object: the parameter and its keys.
struct Axis {
  std::string parameter;
  std::vector<double> keys;
};

// A painted texture region and where it sits in its atlas.
struct Region {
  std::shared_ptr<Layer> layer;
  int texture = 0;
  bool whole = false;  // the layer is the whole atlas of its texture
  int x = 0, y = 0;    // texel position in the atlas
};

class RigBuilder {
 public:
  explicit RigBuilder(Canvas canvas);

  void parameter(const std::string& id, double minimum, double maximum, double value = 0);

  // A rotation deformer at `origin`; `angle(keys)` gives the keyform's angle
  // in degrees, `tint(keys)` its multiply colour.
  int rotation(const std::string& id, int parent, P origin, std::vector<Axis> axes,
               std::function<double(const std::vector<double>&)> angle,
               std::function<Colour(const std::vector<double>&)> tint = {});
  // A warp deformer over the design rectangle with `columns` × `rows`
  // cells; `displace(keys, point)` moves a grid point (design units).
  int warp(const std::string& id, int parent, P topLeft, P bottomRight, int columns, int rows, std::vector<Axis> axes,
           std::function<P(const std::vector<double>&, P)> displace);

  struct Mesh {
    std::string id;
    int parent = -1;  // deformer, -1 for none
    Region region;
    std::vector<double> uvs;  // explicit texture coordinates; else from the region
    std::vector<P> points;    // rest positions, design units
    std::vector<std::uint16_t> triangles;
    std::vector<Axis> axes;
    // Per keyform: moves the points (given at rest) and sets the opacity.
    std::function<void(const std::vector<double>& keys, std::vector<P>& points, double& opacity)> keyform;
    int drawOrder = 500;
    std::vector<std::string> masks;
    std::uint8_t flags = 0;
    // Meshes drawn in front of this one. Triangles that stay hidden behind
    // their opaque paint even when the parts move apart by `behindMargin`
    // design units are left out: they would only cost drawing time.
    std::vector<std::string> behind;
    double behindMargin = 0;
  };
  void mesh(Mesh m);
  // Marks a mesh as drawn behind others (see Mesh::behind).
  void behind(const std::string& id, std::vector<std::string> front, double margin);

  struct Atlas {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha, rows top first
  };
  // Packs the regions of each texture into one atlas (`width` texels
  // wide), gives every mesh its texture coordinates and completes the
  // model. Call once, after the last mesh.
  std::vector<Atlas> finish(int width);

  const rig3::Model& model() const { return model_; }
  int meshIndex(const std::string& id) const;

 private:
  struct Frame {
    bool rotation = true;
    P origin;    // rotation: design origin
    P min, max;  // warp: design rectangle
    int parent = -1;
  };
  P toChild(int frame, P design) const;
  P inParent(int deformer, P design) const;
  std::vector<std::vector<double>> combinations(const std::vector<Axis>& axes) const;
  std::vector<rig3::Axis> rigAxes(const std::vector<Axis>& axes) const;
  std::vector<std::uint16_t> visibleTriangles(const Mesh& m) const;

  Canvas canvas_;
  rig3::Model model_;
  std::map<std::string, int> parameters_;
  std::vector<Frame> frames_;  // by deformer index
  std::vector<Mesh> meshes_;
};

}  // namespace kw::brannock
