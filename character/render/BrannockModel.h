#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "character/mesh/FaceMeshRules.h"
#include "character/mesh/KWMesh.h"
#include "character/render/RigImage.h"
#include "character/render/RigModelSettings.h"
#include "character/render/RigUserModel.h"

namespace kw {

// The character's model behind a bridge handle: it loads the model files,
// measures the model once, and on every frame turns the values staged
// through the bridge into parameter values (its own blink and breathing
// unless the behaviour director drives them, pointer focus, mouth,
// physics, corrections, developer overrides), updates the model, lets the
// limb and face mesh passes rewrite vertices and draws.
class BrannockModel : public kw::render::RigUserModel {
 public:
  BrannockModel() = default;
  ~BrannockModel() override;

  // Throws kw::render::RigLoadError with the message the user sees.
  void load(const std::string& settingsPath);
  // Updates the model and renders the frame into `target`, resolved; with
  // damage tracking, redrawing only what changed since the frame it drew
  // last into the same target.
  void frame(kw::render::RasterTarget& target, int width, int height, float frameTime, float modelScale);
  // The last step of a frame alone: project the current vertices and draw
  // into a cleared target, unresolved.
  void draw(kw::render::RasterTarget& target, int width, int height, float modelScale);
  void setDamageTracking(bool on) { renderer_.setDamageTracking(on); }
  const std::vector<kw::render::PixelRect>& damage() const { return renderer_.damage(); }

  bool setFaceMeshRules(const char* text);
  bool setLimbMeshRules(const char* text);
  void restoreFaceUVs();

  // Staging, as the bridge hands values in.
  void clearParameters();
  void setParameter(const std::string& id, float v) { parameters_[id] = v; }
  void setPostParameter(const std::string& id, float v) { postParameters_[id] = v; }
  void addPostParameter(const std::string& id, float v) { addedPostParameters_[id] += v; }
  void setPhysicsInput(const std::string& id, float v) { physicsInputs_[id] = {v, 0}; }
  void setDirectorDrives(bool drives) { directorDrives_ = drives; }
  void setFocusEyeRules(float blend, float smoothing, float range);
  void setFocus(bool active, float x, float y, float blendTime);
  void setFocusHeadEnabled(bool enabled) { headFollowsFocus_ = enabled; }
  void setLip(float level);
  void setFaceMeshFrame(const double* reshapes, const double* stickers);
  void setLimbMeshFrame(const char* name, const KWLimbChannel* channels, std::size_t count);
  void addLimbParameter(const std::string& id, bool post, double v);
  void setDebugParameter(const std::string& id, bool enabled, float v);

  // Fitting of the model into a view: the model scale times the largest
  // factor that keeps the model within 95 % of the view. False for a view
  // side that is not positive.
  bool fit(float viewWidth, float viewHeight, float modelScale, float& scale) const;
  float minX() const { return minX_; }
  float maxX() const { return maxX_; }
  float minY() const { return minY_; }
  float maxY() const { return maxY_; }
  float controlsCentreX() const { return controlsCentreX_; }
  // The focus as staged and the share of it applied, for diagnostics.
  float focusX() const { return focusX_; }
  float focusY() const { return focusY_; }
  float focusBlendTime() const { return focusBlendTime_; }
  float focusWeight() const { return focusWeight_; }

 private:
  struct PhysicsInput {
    float value, restore;
  };
  struct Blend {
    float from = 0, lastTarget = 0, progress = 1;
  };
  static float ease(Blend& b, float& weight, float target, float dt, float blendTime);

  void measure();
  void fillRecords();
  void project(int width, int height, float modelScale);
  void applyLimbMeshes();
  void applyFaceMeshes();

  kw::render::RigModelSettings settings_;
  std::vector<kw::render::RigTexture> textures_;

  std::map<std::string, float> parameters_, postParameters_, addedPostParameters_, debugOverrides_;
  std::map<std::string, PhysicsInput> physicsInputs_;
  std::map<std::string, double> limbChannels_, limbPre_, limbPost_;
  std::string limbAction_;

  float focusX_ = 0, focusY_ = 0, focusWeight_ = 0, focusBlendTime_ = 1;
  Blend focusBlend_;
  float eyeWeight_ = 0;
  Blend eyeBlend_;
  float eyeBlendTime_ = 0, eyeSmoothing_ = 0, eyeRange_ = 0;
  float smoothedX_ = 0, smoothedY_ = 0;
  bool focusActive_ = false, headFollowsFocus_ = true, directorDrives_ = false;
  float lip_ = 0, breathPhase_ = 0;

  float minX_ = -1, maxX_ = 1, minY_ = -1, maxY_ = 1, controlsCentreX_ = 0;

  std::unique_ptr<KWFaceMeshRules> faceRules_;
  std::vector<std::vector<float>> savedUvs_;
  double reshapes_[15] = {};
  double stickers_[5] = {};

  struct LimbRulesFree {
    void operator()(KWLimbMeshRules* r) const { kw_limb_mesh_rules_destroy(r); }
  };
  std::unique_ptr<KWLimbMeshRules, LimbRulesFree> limbRules_;
  bool limbWarningGiven_ = false;

  std::vector<KWFaceMesh> records_;
  std::vector<KWLimbChannel> channelRecords_;
};

}  // namespace kw
