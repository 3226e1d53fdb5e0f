#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "character/render/BrannockModel.h"
#include "character/render/KWRig.h"
#include "character/render/RigFramework.h"
#include "character/render/RigRaster.h"
#include "character/render/RigResources.h"

using namespace kw::render;
using kw::BrannockModel;

// One handle: the model, the frame's render target and the read-back
// counters. Frames are drawn by the software rasterizer on the calling
// thread, so a frame is complete when kw_rig_frame returns and read-backs
// are plain memory reads.
struct KWRig {
  BrannockModel model;
  bool hasTarget = false;
  KWRigPresentTarget target{};
  RasterTarget frame;
  std::int32_t width = 0, height = 0;              // size of the last frame drawn; 0 before it
  std::int32_t failedWidth = 0, failedHeight = 0;  // a size whose targets could not be allocated
  // What the frames drawn since the last one presented redrew: frames drawn
  // off screen in between change the pixels the host has not seen.
  PixelRect unpresented;
  bool presentedAny = false;
  std::uint64_t alphaBytes = 0, snapshotBytes = 0;
  std::string shaderDirectory;
};

namespace {

void writeMessage(char* buffer, std::size_t capacity, const char* message) {
  if (buffer == nullptr || capacity == 0) return;
  const std::size_t n = std::min(std::strlen(message), capacity - 1);
  std::memcpy(buffer, message, n);
  buffer[n] = '\0';
}

bool drawFrame(KWRig* rig, std::int32_t width, std::int32_t height, float dt, float scale, bool present) {
  if (rig == nullptr || width <= 0 || height <= 0) return false;
  if (width != rig->frame.width || height != rig->frame.height) {
    if (width == rig->failedWidth && height == rig->failedHeight) return false;
    if (!rig->frame.resize(width, height)) {
      rig->failedWidth = width;
      rig->failedHeight = height;
      rig->width = rig->height = 0;
      return false;
    }
    rig->failedWidth = rig->failedHeight = 0;
  }
  // No window to present into: no drawable, and the model stays as it was.
  if (present && !(rig->hasTarget && rig->target.present != nullptr)) return false;
  // The model renders and resolves the frame itself: with damage tracking
  // it redraws only what changed since the frame the target holds.
  rig->model.frame(rig->frame, width, height, dt, scale);
  if (width != rig->width || height != rig->height) rig->presentedAny = false;
  rig->width = width;
  rig->height = height;
  for (const PixelRect& r : rig->model.damage()) rig->unpresented.include(r);
  if (present) {
    PixelRect changed = rig->presentedAny ? rig->unpresented : PixelRect{0, 0, width, height};
    changed.x0 = std::clamp(changed.x0, 0, width);
    changed.x1 = std::clamp(changed.x1, 0, width);
    changed.y0 = std::clamp(changed.y0, 0, height);
    changed.y1 = std::clamp(changed.y1, 0, height);
    if (changed.empty()) changed = PixelRect{};
    rig->target.present(rig->target.context, reinterpret_cast<const std::uint8_t*>(rig->frame.pixels.data()), width,
                        height, width * 4, KWRigRect{changed.x0, changed.y0, changed.x1, changed.y1});
    rig->unpresented = PixelRect{};
    rig->presentedAny = true;
  }
  return true;
}

}  // namespace

extern "C" {

KWRig* kw_rig_create(const char* modelPath, const char* shaderDirectory, const KWRigPresentTarget* target,
                     char* messageBuffer, size_t messageBufferLength) {
  bool counted = false;
  try {
    auto rig = std::make_unique<KWRig>();
    if (target != nullptr) {
      rig->hasTarget = true;
      rig->target = *target;
    }
    rig->shaderDirectory = shaderDirectory == nullptr ? "" : shaderDirectory;
    rigFrameworkAcquire();
    counted = true;
    if (modelPath == nullptr) throwUnreadable("");
    rig->model.load(modelPath);
    rig->model.setDamageTracking(true);
    return rig.release();
  } catch (const std::bad_alloc&) {
    if (counted) rigFrameworkRelease();
    writeMessage(messageBuffer, messageBufferLength, "Metal model texture allocation failed");
  } catch (const std::exception& e) {
    if (counted) rigFrameworkRelease();
    writeMessage(messageBuffer, messageBufferLength, e.what());
  }
  return nullptr;
}

void kw_rig_destroy(KWRig* rig) {
  if (rig == nullptr) return;
  delete rig;
  rigFrameworkRelease();
}

bool kw_rig_frame(KWRig* rig, int32_t width, int32_t height, float dt, float modelScale) {
  return drawFrame(rig, width, height, dt, modelScale, true);
}

bool kw_rig_frame_offscreen(KWRig* rig, int32_t width, int32_t height, float dt, float modelScale) {
  return drawFrame(rig, width, height, dt, modelScale, false);
}

bool kw_rig_model_size(KWRig* rig, float* outWidth, float* outHeight, float viewWidth, float viewHeight,
                       float modelScale) {
  float s = 0;
  if (rig == nullptr || !rig->model.fit(viewWidth, viewHeight, modelScale, s)) return false;
  if (outWidth != nullptr) *outWidth = (rig->model.maxX() - rig->model.minX()) * s;
  if (outHeight != nullptr) *outHeight = (rig->model.maxY() - rig->model.minY()) * s;
  return true;
}

bool kw_rig_controls_center_x(KWRig* rig, float* outX, float viewWidth, float viewHeight, float modelScale) {
  float s = 0;
  if (rig == nullptr || !rig->model.fit(viewWidth, viewHeight, modelScale, s)) return false;
  const float centre = (rig->model.minX() + rig->model.maxX()) / 2;
  if (outX != nullptr) *outX = (rig->model.controlsCentreX() - centre) * s + viewWidth / 2;
  return true;
}

bool kw_rig_set_face_mesh_rules(KWRig* rig, const char* text) {
  return rig != nullptr && rig->model.setFaceMeshRules(text);
}

int32_t kw_rig_set_limb_mesh_rules(KWRig* rig, const char* text) {
  return rig != nullptr && rig->model.setLimbMeshRules(text) ? 1 : 0;
}

void kw_rig_set_face_mesh_frame(KWRig* rig, const double* reshapes, const double* stickers) {
  if (rig != nullptr) rig->model.setFaceMeshFrame(reshapes, stickers);
}

void kw_rig_clear_parameters(KWRig* rig) {
  if (rig != nullptr) rig->model.clearParameters();
}

void kw_rig_set_parameter(KWRig* rig, const char* id, float value) {
  if (rig != nullptr && id != nullptr) rig->model.setParameter(id, value);
}

void kw_rig_set_post_parameter(KWRig* rig, const char* id, float value) {
  if (rig != nullptr && id != nullptr) rig->model.setPostParameter(id, value);
}

void kw_rig_add_post_parameter(KWRig* rig, const char* id, float value) {
  if (rig != nullptr && id != nullptr) rig->model.addPostParameter(id, value);
}

void kw_rig_set_physics_input(KWRig* rig, const char* id, float value) {
  if (rig != nullptr && id != nullptr && std::isfinite(value)) rig->model.setPhysicsInput(id, value);
}

void kw_rig_set_idle_director(KWRig* rig, bool directorDrives) {
  if (rig != nullptr) rig->model.setDirectorDrives(directorDrives);
}

void kw_rig_set_focus_eye_rules(KWRig* rig, float eyeBlend, float saccade, float eyeDegrees) {
  if (rig != nullptr) rig->model.setFocusEyeRules(eyeBlend, saccade, eyeDegrees);
}

void kw_rig_set_focus(KWRig* rig, bool active, float x, float y, float duration) {
  if (rig != nullptr) rig->model.setFocus(active, x, y, duration);
}

void kw_rig_set_focus_head_enabled(KWRig* rig, bool enabled) {
  if (rig != nullptr) rig->model.setFocusHeadEnabled(enabled);
}

void kw_rig_set_damage_tracking(KWRig* rig, bool enabled) {
  if (rig != nullptr) rig->model.setDamageTracking(enabled);
}

void kw_rig_damage_rect(KWRig* rig, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  PixelRect all;
  if (rig != nullptr) {
    for (const PixelRect& r : rig->model.damage()) all.include(r);
  }
  if (x0 != nullptr) *x0 = all.x0;
  if (y0 != nullptr) *y0 = all.y0;
  if (x1 != nullptr) *x1 = all.x1;
  if (y1 != nullptr) *y1 = all.y1;
}

void kw_rig_set_lip(KWRig* rig, float level) {
  if (rig != nullptr) rig->model.setLip(level);
}

void kw_rig_set_limb_mesh_frame(KWRig* rig, const char* name, const KWLimbChannel* channels, size_t count) {
  if (rig != nullptr) rig->model.setLimbMeshFrame(name, channels, count);
}

void kw_rig_add_limb_parameter(KWRig* rig, const char* id, bool post, double value) {
  if (rig != nullptr && id != nullptr) rig->model.addLimbParameter(id, post, value);
}

uint8_t kw_rig_alpha(KWRig* rig, int32_t x, int32_t y) {
  if (rig == nullptr || rig->width == 0 || x < 0 || y < 0 || x >= rig->width || y >= rig->height) return 0;
  rig->alphaBytes += 4;
  const std::size_t row = static_cast<std::size_t>(rig->height - 1 - y);
  return static_cast<uint8_t>(rig->frame.pixels[row * static_cast<std::size_t>(rig->width) + x] >> 24);
}

bool kw_rig_copy_rgba(KWRig* rig, uint8_t* buffer, size_t length) {
  if (rig == nullptr || rig->width == 0 || buffer == nullptr) return false;
  const std::size_t w = static_cast<std::size_t>(rig->width), h = static_cast<std::size_t>(rig->height);
  if (length < w * h * 4) return false;
  for (std::size_t i = 0; i < h; ++i) {
    const std::uint32_t* row = rig->frame.pixels.data() + (h - 1 - i) * w;
    std::uint8_t* out = buffer + i * w * 4;
    for (std::size_t j = 0; j < w; ++j) {
      const std::uint32_t p = row[j];
      out[4 * j] = static_cast<std::uint8_t>(p >> 16);
      out[4 * j + 1] = static_cast<std::uint8_t>(p >> 8);
      out[4 * j + 2] = static_cast<std::uint8_t>(p);
      out[4 * j + 3] = static_cast<std::uint8_t>(p >> 24);
    }
  }
  rig->snapshotBytes += w * h * 4;
  return true;
}

uint64_t kw_rig_alpha_readback_bytes(KWRig* rig) { return rig == nullptr ? 0 : rig->alphaBytes; }
uint64_t kw_rig_snapshot_readback_bytes(KWRig* rig) { return rig == nullptr ? 0 : rig->snapshotBytes; }

int32_t kw_rig_parameter_count(KWRig* rig) { return rig == nullptr ? 0 : kwmGetParameterCount(rig->model.model()); }
int32_t kw_rig_drawable_count(KWRig* rig) { return rig == nullptr ? 0 : rig->model.drawableCount(); }

float kw_rig_parameter(KWRig* rig, const char* id) {
  return rig == nullptr || id == nullptr ? 0.0f : rig->model.value(id);
}

const char* kw_rig_parameter_id(KWRig* rig, int32_t index) {
  if (rig == nullptr || index < 0 || index >= kw_rig_parameter_count(rig)) return "";
  return kwmGetParameterIds(rig->model.model())[index];
}

namespace {

float parameterField(KWRig* rig, int32_t index, const float* (*field)(const kwmModel*)) {
  if (rig == nullptr || index < 0 || index >= kw_rig_parameter_count(rig)) return 0.0f;
  return field(rig->model.model())[index];
}

}  // namespace

float kw_rig_parameter_min(KWRig* rig, int32_t index) {
  return parameterField(rig, index, &kwmGetParameterMinimumValues);
}
float kw_rig_parameter_max(KWRig* rig, int32_t index) {
  return parameterField(rig, index, &kwmGetParameterMaximumValues);
}
float kw_rig_parameter_default(KWRig* rig, int32_t index) {
  return parameterField(rig, index, &kwmGetParameterDefaultValues);
}

void kw_rig_debug_parameter(KWRig* rig, const char* id, bool enabled, float value) {
  if (rig != nullptr && id != nullptr) rig->model.setDebugParameter(id, enabled, value);
}

}  // extern "C"
