#include "character/render/BrannockModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "character/render/RigLog.h"
#include "character/render/RigPrefetch.h"
#include "character/render/RigResources.h"

namespace kw {

using namespace kw::render;

namespace {

constexpr std::size_t kRigBytes = std::size_t{64} << 20;
constexpr std::size_t kPhysicsBytes = std::size_t{4} << 20;
constexpr float kTwoPi = 6.28318530717958647692f;
// The float nearest 0.08: the longest step a frame may take.
constexpr float kLongestStep = 0.08f;

}  // namespace

BrannockModel::~BrannockModel() { restoreFaceUVs(); }

void BrannockModel::load(const std::string& settingsPath) {
  const std::string directory = modelDirectory(settingsPath);
  settings_ = RigModelSettings::parse(readModelFile(settingsPath, kModelSettingsBytes));

  // The textures are decoded side by side with the rest of the load.
  TextureLoads textures(directory, settings_.textures);

  loadRig(readModelResource(directory, settings_.model, kRigBytes));
  saveParameters();
  if (!settings_.physics.empty()) loadPhysics(readModelResource(directory, settings_.physics, kPhysicsBytes));
  createEyeBlink(settings_.eyeBlink, settings_.blinkSeed);

  try {
    textures_ = textures.take();
  } catch (const std::bad_alloc&) {
    throw RigLoadError("Metal model texture allocation failed");
  }
  for (std::size_t j = 0; j < textures_.size(); ++j) renderer_.bindTexture(j, &textures_[j]);

  updateModel();
  measure();
}

void BrannockModel::measure() {
  constexpr float inf = std::numeric_limits<float>::infinity();
  float x0 = inf, x1 = -inf, y0 = inf, y1 = -inf;
  for (int d = 0; d < drawableCount(); ++d) {
    const float* p = vertexPositions(d);
    for (int i = 0; i < vertexCount(d); ++i) {
      x0 = std::min(x0, p[2 * i]);
      x1 = std::max(x1, p[2 * i]);
      y0 = std::min(y0, p[2 * i + 1]);
      y1 = std::max(y1, p[2 * i + 1]);
    }
  }
  if (x0 > x1) x0 = x1 = y0 = y1 = 0;  // no vertices at all
  minX_ = x0;
  maxX_ = x1;
  minY_ = y0;
  maxY_ = y1;

  // The controls hang under the lowest 8 % of the visible body.
  const float band = minY_ + 0.08f * (maxY_ - minY_);
  const float* opacities = kwmGetDrawableOpacities(model());
  float left = inf, right = -inf;
  for (int d = 0; d < drawableCount(); ++d) {
    if (!(opacities[d] > 0)) continue;
    const float* p = vertexPositions(d);
    for (int i = 0; i < vertexCount(d); ++i) {
      if (p[2 * i + 1] > band) continue;
      left = std::min(left, p[2 * i]);
      right = std::max(right, p[2 * i]);
    }
  }
  controlsCentreX_ = left <= right ? (left + right) / 2 : (minX_ + maxX_) / 2;
}

bool BrannockModel::fit(float viewWidth, float viewHeight, float modelScale, float& scale) const {
  if (!(viewWidth > 0) || !(viewHeight > 0)) return false;
  // A model without extent in one direction is fitted by the other.
  const float byHeight = maxY_ > minY_ ? viewHeight * 0.95f / (maxY_ - minY_) : std::numeric_limits<float>::infinity();
  const float byWidth = maxX_ > minX_ ? viewWidth * 0.95f / (maxX_ - minX_) : std::numeric_limits<float>::infinity();
  float fitted = std::min(byHeight, byWidth);
  if (std::isinf(fitted)) fitted = 1;
  scale = modelScale * fitted;
  return true;
}

// ---- Staging -----------------------------------------------------------------

void BrannockModel::clearParameters() {
  parameters_.clear();
  postParameters_.clear();
  addedPostParameters_.clear();
  physicsInputs_.clear();
}

void BrannockModel::setFocusEyeRules(float blend, float smoothing, float range) {
  eyeBlendTime_ = blend;
  eyeSmoothing_ = smoothing;
  eyeRange_ = range;
}

void BrannockModel::setFocus(bool active, float x, float y, float blendTime) {
  const float duration = std::max(blendTime, 0.001f);
  // A new blend time in the middle of a running blend restarts it from
  // where it is, so the weight never jumps.
  if (active && focusActive_ && duration != focusBlendTime_ && focusBlend_.progress < 1) {
    focusBlend_.from = focusWeight_;
    focusBlend_.progress = 0;
  }
  focusActive_ = active;
  focusX_ = std::clamp(x, -1.0f, 1.0f);
  focusY_ = std::clamp(y, -1.0f, 1.0f);
  focusBlendTime_ = duration;
}

void BrannockModel::setLip(float level) { lip_ = std::clamp(level, 0.0f, 1.0f); }

void BrannockModel::setFaceMeshFrame(const double* reshapes, const double* stickers) {
  if (reshapes == nullptr || stickers == nullptr) return;
  std::copy(reshapes, reshapes + 15, reshapes_);
  std::copy(stickers, stickers + 5, stickers_);
}

void BrannockModel::setLimbMeshFrame(const char* name, const KWLimbChannel* channels, std::size_t count) {
  limbAction_ = name == nullptr ? "" : name;
  limbChannels_.clear();
  limbPre_.clear();
  limbPost_.clear();
  for (std::size_t i = 0; channels != nullptr && i < count; ++i) {
    if (channels[i].name != nullptr) limbChannels_[channels[i].name] = channels[i].value;
  }
}

void BrannockModel::addLimbParameter(const std::string& id, bool post, double v) {
  static const char* const kBody[] = {"Breath",          "ParamAngleX",     "ParamAngleY",     "ParamAngleZ",
                                      "ParamBodyAngleX", "ParamBodyAngleY", "ParamBodyAngleZ", "ParamBodyAngleZ1"};
  if (!std::isfinite(v) || std::find(std::begin(kBody), std::end(kBody), id) == std::end(kBody)) return;
  (post ? limbPost_ : limbPre_)[id] = v;
}

void BrannockModel::setDebugParameter(const std::string& id, bool enabled, float v) {
  if (enabled) {
    debugOverrides_[id] = v;
  } else {
    debugOverrides_.erase(id);
  }
}

// ---- Rules -------------------------------------------------------------------

bool BrannockModel::setFaceMeshRules(const char* text) {
  std::unique_ptr<KWFaceMeshRules> parsed(kw_face_mesh_rules_create(text));
  if (!parsed) return false;
  // Stickers of the old rules must not stay painted into the texture
  // coordinates: start again from the loaded ones.
  restoreFaceUVs();
  savedUvs_.clear();
  for (int d = 0; d < drawableCount(); ++d) {
    const float* uvs = vertexUvs(d);
    savedUvs_.emplace_back(uvs, uvs + 2 * vertexCount(d));
  }
  faceRules_ = std::move(parsed);
  return true;
}

bool BrannockModel::setLimbMeshRules(const char* text) {
  KWLimbMeshRules* parsed = kw_limb_mesh_rules_create(text);
  if (parsed == nullptr) return false;
  limbRules_.reset(parsed);
  limbWarningGiven_ = false;
  return true;
}

void BrannockModel::restoreFaceUVs() {
  for (std::size_t d = 0; d < savedUvs_.size() && static_cast<int>(d) < drawableCount(); ++d) {
    std::copy(savedUvs_[d].begin(), savedUvs_[d].end(), vertexUvs(static_cast<int>(d)));
  }
}

// ---- Frame -------------------------------------------------------------------

float BrannockModel::ease(Blend& b, float& weight, float target, float dt, float blendTime) {
  if (target != b.lastTarget) {
    b.from = weight;
    b.lastTarget = target;
    b.progress = 0;
  }
  b.progress = blendTime > 0 ? std::min(b.progress + dt / blendTime, 1.0f) : 1.0f;
  const float rest = 1 - b.progress;
  weight = b.from + (target - b.from) * (1 - rest * rest * rest);
  return weight;
}

void BrannockModel::frame(RasterTarget& target, int width, int height, float frameTime, float modelScale) {
  const float dt = frameTime >= 0 ? std::min(frameTime, kLongestStep) : 0.0f;
  restoreParameters();
  if (!directorDrives_ && eyeBlink_) eyeBlink_->update(parameters(), dt);

  const float goal = focusActive_ ? 1.0f : 0.0f;
  ease(focusBlend_, focusWeight_, goal, dt, focusBlendTime_);
  ease(eyeBlend_, eyeWeight_, goal, dt, eyeBlendTime_);
  const float k = eyeSmoothing_ > 0 ? 1 - std::exp(-dt / eyeSmoothing_) : 1.0f;
  smoothedX_ += (focusX_ - smoothedX_) * k;
  smoothedY_ += (focusY_ - smoothedY_) * k;
  targetPoint_.set(focusX_, focusY_);
  targetPoint_.update(dt);
  const float x = targetPoint_.x(), y = targetPoint_.y();

  for (const auto& [id, v] : parameters_) {
    if (id == "Breath") continue;
    if (!directorDrives_ && (id == "ParamEyeLOpen" || id == "ParamEyeROpen")) {
      setValue(id, value(id) * v);
    } else {
      setValue(id, v);
    }
  }

  const float head = headFollowsFocus_ ? focusWeight_ : 0.0f;
  addValue("ParamAngleX", x * 30 * head);
  addValue("ParamAngleY", y * 30 * head);
  addValue("ParamAngleZ", -x * y * 30 * head);

  const auto staged = [&](const char* id) {
    const auto it = parameters_.find(id);
    return it == parameters_.end() ? 0.0f : it->second;
  };
  if (eyeRange_ > 0) {
    const float c = eyeRange_;
    const float ex = std::clamp((smoothedX_ * (c + 30) - value("ParamAngleX")) / c, -1.0f, 1.0f);
    const float ey = std::clamp((smoothedY_ * (c + 30) - value("ParamAngleY")) / c, -1.0f, 1.0f);
    addValue("ParamEyeBallX", eyeWeight_ * (ex - staged("ParamEyeBallX")));
    addValue("ParamEyeBallY", eyeWeight_ * (ey - staged("ParamEyeBallY")));
  } else {
    addValue("ParamEyeBallX", x * focusWeight_);
    addValue("ParamEyeBallY", y * focusWeight_);
  }
  addValue("ParamBodyAngleX", x * 10 * focusWeight_);

  for (const auto& [id, v] : limbPre_) {
    if (id != "Breath") addValue(id, static_cast<float>(v));
  }
  for (auto& [id, input] : physicsInputs_) {
    input.restore = value(id) + (directorDrives_ ? 0.0f : input.value * focusWeight_);
    addValue(id, input.value);
  }

  const auto breath = parameters_.find("Breath");
  const float amplitude = breath == parameters_.end() ? 0.16f : breath->second;
  if (!directorDrives_) {
    breathPhase_ = std::fmod(breathPhase_ + dt * kTwoPi * (0.12f + 0.45f * amplitude), kTwoPi);
    setValue("Breath", amplitude * std::sin(breathPhase_));
  } else {
    setValue("Breath", amplitude);
  }
  const auto mouth = parameters_.find("ParamMouthOpenY");
  setValue("ParamMouthOpenY", directorDrives_ && mouth != parameters_.end() ? std::max(lip_, mouth->second) : lip_);
  if (const auto it = limbPre_.find("Breath"); it != limbPre_.end()) addValue("Breath", static_cast<float>(it->second));

  if (physics_) physics_->evaluate(parameters(), dt);
  for (const auto& [id, input] : physicsInputs_) setValue(id, input.restore);
  for (const auto& [id, v] : postParameters_) setValue(id, v);
  for (const auto& [id, v] : addedPostParameters_) addValue(id, v);
  for (const auto& [id, v] : limbPost_) addValue(id, static_cast<float>(v));
  for (const auto& [id, v] : debugOverrides_) setValue(id, v);

  updateModel();
  applyLimbMeshes();
  applyFaceMeshes();
  project(width, height, modelScale);
  renderer_.render(model(), target);
}

void BrannockModel::draw(RasterTarget& target, int width, int height, float modelScale) {
  project(width, height, modelScale);
  renderer_.draw(model(), target);
}

void BrannockModel::project(int width, int height, float modelScale) {
  float s = 1;
  fit(static_cast<float>(width), static_cast<float>(height), modelScale, s);
  float matrix[16] = {};
  matrix[0] = 2 * s / static_cast<float>(width);
  matrix[5] = 2 * s / static_cast<float>(height);
  matrix[10] = 1;
  matrix[15] = 1;
  matrix[12] = -(maxX_ + minX_) * s / static_cast<float>(width);
  matrix[13] = -(maxY_ + minY_) * s / static_cast<float>(height);
  renderer_.setProjection(matrix);
}

// One record per drawable with its id and vertices; the rest cleared.
void BrannockModel::fillRecords() {
  records_.assign(static_cast<std::size_t>(drawableCount()), KWFaceMesh{});
  for (int d = 0; d < drawableCount(); ++d) {
    KWFaceMesh& r = records_[static_cast<std::size_t>(d)];
    r.id = drawableId(d);
    r.vertices = vertexPositions(d);
    r.count = 2 * static_cast<std::size_t>(vertexCount(d));
  }
}

void BrannockModel::applyLimbMeshes() {
  if (!limbRules_ || limbAction_.empty()) return;
  fillRecords();
  if (kw_limb_mesh_validate(limbRules_.get(), records_.data(), records_.size()) == 0) {
    if (!limbWarningGiven_) {
      rigLog("[Rig] Limb meshes disabled for this frame: missing mesh or vertex count mismatch");
      limbWarningGiven_ = true;
    }
    return;
  }
  channelRecords_.clear();
  for (const auto& [name, v] : limbChannels_) channelRecords_.push_back({name.c_str(), v});
  kw_limb_mesh_apply(limbRules_.get(), records_.data(), records_.size(), limbAction_.c_str(), channelRecords_.data(),
                     channelRecords_.size());
  std::uint8_t* flags = kwmGetDrawableDynamicFlags(model());
  for (int d = 0; d < drawableCount(); ++d) {
    if (records_[static_cast<std::size_t>(d)].changed != 0) flags[d] |= kRigVertexPositionsChanged;
  }
}

void BrannockModel::applyFaceMeshes() {
  if (!faceRules_) return;
  float* opacities = kwmGetDrawableOpacities(model());
  fillRecords();
  for (int d = 0; d < drawableCount(); ++d) {
    KWFaceMesh& r = records_[static_cast<std::size_t>(d)];
    r.uvs = vertexUvs(d);
    r.baseUvs =
        static_cast<std::size_t>(d) < savedUvs_.size() ? savedUvs_[static_cast<std::size_t>(d)].data() : nullptr;
    r.opacity = opacities[d];
  }
  kw_face_mesh_apply(faceRules_.get(), records_.data(), records_.size(), reshapes_, stickers_);
  std::uint8_t* flags = kwmGetDrawableDynamicFlags(model());
  for (int d = 0; d < drawableCount(); ++d) {
    const KWFaceMesh& r = records_[static_cast<std::size_t>(d)];
    if (r.changed != 0) flags[d] |= kRigVertexPositionsChanged;
    if (r.visible != 0) flags[d] |= kRigVisible;
    if (r.opacity != opacities[d]) {
      opacities[d] = r.opacity;
      flags[d] |= kRigOpacityChanged;
    }
  }
}

}  // namespace kw
