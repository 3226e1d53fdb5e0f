#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "character/render/RigMotion.h"
#include "character/render/RigRenderer.h"
#include "character/rig/ModelCore.h"

// The rig framework's model base: it owns the revived rig, one model
// instance, the eye blink, the target point, physics and the renderer.
// Model classes derive from it and drive those parts per frame.
namespace kw::render {

class RigUserModel {
 public:
  RigUserModel() = default;
  virtual ~RigUserModel();
  RigUserModel(const RigUserModel&) = delete;
  RigUserModel& operator=(const RigUserModel&) = delete;

  // Checks the rig3 file's consistency first (a file that fails the test
  // must not be revived), then revives it and builds the instance. Throws
  // RigLoadError("Rig could not load Tolvar rig3") when either fails.
  void loadRig(const std::string& bytes);
  void loadPhysics(const std::string& text);
  void createEyeBlink(const std::vector<std::string>& parameters, std::uint32_t seed);

  kwmModel* model() const { return model_; }
  RigParameters parameters() const { return RigParameters(model_); }
  int parameterIndex(const std::string& id) const;
  float value(const std::string& id) const;
  // Weight 1: set replaces, add adds. Unknown ids are ignored.
  void setValue(const std::string& id, float value);
  void addValue(const std::string& id, float value);
  void saveParameters();
  void restoreParameters();
  void updateModel() { kwmUpdateModel(model_); }

  int drawableCount() const { return kwmGetDrawableCount(model_); }
  const char* drawableId(int d) const { return kwmGetDrawableIds(model_)[d]; }
  int vertexCount(int d) const { return kwmGetDrawableVertexCounts(model_)[d]; }
  float* vertexPositions(int d) const { return kwmGetDrawableVertexPositions(model_)[d]; }
  // The rig buffer is ours; the sticker pass rewrites texture coordinates.
  float* vertexUvs(int d) const { return const_cast<float*>(kwmGetDrawableVertexUvs(model_)[d]); }

 protected:
  std::unique_ptr<RigEyeBlink> eyeBlink_;
  RigTargetPoint targetPoint_;
  std::unique_ptr<RigPhysics> physics_;
  RigRenderer renderer_;

 private:
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<void, Free> rigBuffer_;
  std::unique_ptr<void, Free> modelBuffer_;
  kwmModel* model_ = nullptr;
  std::unordered_map<std::string, int> indices_;
  std::vector<float> saved_;
};

}  // namespace kw::render
