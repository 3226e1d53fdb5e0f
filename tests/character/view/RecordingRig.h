#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "character/view/PetRigBridge.h"

namespace kw::viewtest {

// One call of the bridge: its name, the parameter id or name it carried
// (empty when none) and its numbers.
struct RigCall {
  std::string name;
  std::string id;
  std::vector<double> values;
};

// A bridge that records what the view asks of it and answers from plain
// fields. Its handle is the recorder itself; `create` hands out the
// recorder made last on this thread.
class RecordingRig {
 public:
  struct Parameter {
    std::string id;
    float minimum = 0, maximum = 1, defaultValue = 0, value = 0;
  };

  RecordingRig() { latest() = this; }
  ~RecordingRig() {
    if (latest() == this) latest() = nullptr;
  }
  RecordingRig(const RecordingRig&) = delete;
  RecordingRig& operator=(const RecordingRig&) = delete;

  // What it answers.
  std::optional<std::string> createFailure;  // message of a refused create
  bool acceptLimbRules = true;
  bool acceptFaceRules = true;
  bool drawsFrames = true;
  float modelWidth = 100, modelHeight = 200;  // at model scale 1
  float controlsOffset = 10;                  // of the controls centre from the view's centre, at scale 1
  std::uint8_t alphaAnswer = 200;
  std::vector<Parameter> parameters{{"ParamAngleX", -30, 30, 0, 0.5f}, {"ParamEyeLOpen", 0, 1, 1, 1}};

  // What it saw.
  std::vector<RigCall> calls;
  bool live = false;
  int destroyed = 0;
  std::string modelPath;
  KWRigPresentTarget target{};
  std::map<std::string, float> debugOverrides;
  std::int32_t lastWidth = 0, lastHeight = 0;

  KWRig* handle() { return reinterpret_cast<KWRig*>(this); }

  // The calls named `name`, in order.
  std::vector<RigCall> named(const std::string& name) const {
    std::vector<RigCall> out;
    for (const RigCall& call : calls) {
      if (call.name == name) out.push_back(call);
    }
    return out;
  }
  // id -> value of every call named `name`.
  std::map<std::string, double> values(const std::string& name) const {
    std::map<std::string, double> out;
    for (const RigCall& call : named(name)) out[call.id] = call.values.empty() ? 0 : call.values[0];
    return out;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const RigCall& call : calls) {
      if (out.empty() || out.back() != call.name) out.push_back(call.name);
    }
    return out;
  }

  static const PetRigBridge& bridge();

 private:
  static RecordingRig*& latest() {
    thread_local RecordingRig* rig = nullptr;
    return rig;
  }
  static RecordingRig* of(KWRig* handle) { return reinterpret_cast<RecordingRig*>(handle); }
  void record(const char* name, const char* id = nullptr, std::vector<double> values = {}) {
    calls.push_back({name, id == nullptr ? "" : id, std::move(values)});
  }
  bool fit(float w, float h, float scale, float& s) const {
    if (!(w > 0) || !(h > 0)) return false;
    s = scale * std::min(0.95f * w / modelWidth, 0.95f * h / modelHeight);
    return true;
  }
  bool draw(std::int32_t w, std::int32_t h, float dt, float scale, bool present);

  static KWRig* create(const char* path, const char*, const KWRigPresentTarget* target, char* message,
                       std::size_t length) {
    RecordingRig* rig = latest();
    if (rig == nullptr) return nullptr;
    rig->modelPath = path;
    if (rig->createFailure) {
      std::strncpy(message, rig->createFailure->c_str(), length - 1);
      return nullptr;
    }
    if (target != nullptr) rig->target = *target;
    rig->live = true;
    return rig->handle();
  }
};

inline bool RecordingRig::draw(std::int32_t w, std::int32_t h, float dt, float scale, bool present) {
  record(present ? "frame" : "frameOffscreen", nullptr, {double(w), double(h), dt, scale});
  if (!drawsFrames || w <= 0 || h <= 0) return false;
  lastWidth = w;
  lastHeight = h;
  if (present && target.present != nullptr) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, alphaAnswer);
    target.present(target.context, pixels.data(), w, h, w * 4, KWRigRect{0, 0, w, h});
  }
  return true;
}

inline const PetRigBridge& RecordingRig::bridge() {
  static const PetRigBridge table{
      &RecordingRig::create,
      [](KWRig* h) {
        if (h == nullptr) return;
        of(h)->live = false;
        of(h)->destroyed += 1;
      },
      [](KWRig* h, int32_t w, int32_t ht, float dt, float s) { return of(h)->draw(w, ht, dt, s, true); },
      [](KWRig* h, int32_t w, int32_t ht, float dt, float s) { return of(h)->draw(w, ht, dt, s, false); },
      [](KWRig* h, float* ow, float* oh, float vw, float vh, float scale) {
        float s = 0;
        if (h == nullptr || !of(h)->fit(vw, vh, scale, s)) return false;
        *ow = of(h)->modelWidth * s;
        *oh = of(h)->modelHeight * s;
        return true;
      },
      [](KWRig* h, float* ox, float vw, float vh, float scale) {
        float s = 0;
        if (h == nullptr || !of(h)->fit(vw, vh, scale, s)) return false;
        *ox = vw / 2 + of(h)->controlsOffset * s;
        return true;
      },
      [](KWRig* h, const char*) { return of(h)->acceptFaceRules; },
      [](KWRig* h, const char*) { return of(h)->acceptLimbRules ? 1 : 0; },
      [](KWRig* h, const double* reshapes, const double* stickers) {
        std::vector<double> values(reshapes, reshapes + 15);
        values.insert(values.end(), stickers, stickers + 5);
        of(h)->record("setFaceMeshFrame", nullptr, std::move(values));
      },
      [](KWRig* h) { of(h)->record("clearParameters"); },
      [](KWRig* h, const char* id, float v) { of(h)->record("setParameter", id, {v}); },
      [](KWRig* h, const char* id, float v) { of(h)->record("setPostParameter", id, {v}); },
      [](KWRig* h, const char* id, float v) { of(h)->record("addPostParameter", id, {v}); },
      [](KWRig* h, const char* id, float v) { of(h)->record("setPhysicsInput", id, {v}); },
      [](KWRig* h, bool drives) { of(h)->record("setIdleDirector", nullptr, {drives ? 1.0 : 0.0}); },
      [](KWRig* h, float blend, float saccade, float degrees) {
        of(h)->record("setFocusEyeRules", nullptr, {blend, saccade, degrees});
      },
      [](KWRig* h, bool active, float x, float y, float d) {
        of(h)->record("setFocus", nullptr, {active ? 1.0 : 0.0, x, y, d});
      },
      [](KWRig* h, bool enabled) { of(h)->record("setFocusHeadEnabled", nullptr, {enabled ? 1.0 : 0.0}); },
      [](KWRig* h, float level) { of(h)->record("setLip", nullptr, {level}); },
      [](KWRig* h, const char* name, const KWLimbChannel* channels, std::size_t count) {
        std::vector<double> values;
        for (std::size_t i = 0; i < count; ++i) values.push_back(channels[i].value);
        of(h)->record("setLimbMeshFrame", name, std::move(values));
      },
      [](KWRig* h, const char* id, bool post, double v) {
        of(h)->record(post ? "addLimbPostParameter" : "addLimbParameter", id, {v});
      },
      [](KWRig* h, int32_t x, int32_t y) -> std::uint8_t {
        of(h)->record("alpha", nullptr, {double(x), double(y)});
        return of(h)->alphaAnswer;
      },
      [](KWRig* h, std::uint8_t* buffer, std::size_t length) {
        RecordingRig* rig = of(h);
        const std::size_t size = static_cast<std::size_t>(rig->lastWidth) * rig->lastHeight * 4;
        if (size == 0 || length < size) return false;
        // Rows bottom first: row r holds the value r in every byte.
        for (std::size_t i = 0; i < size; ++i) buffer[i] = static_cast<std::uint8_t>(i / (rig->lastWidth * 4));
        return true;
      },
      [](KWRig*) -> std::uint64_t { return 4; },
      [](KWRig*) -> std::uint64_t { return 8; },
      [](KWRig* h) { return static_cast<int32_t>(of(h)->parameters.size()); },
      [](KWRig*) { return int32_t{7}; },
      [](KWRig* h, const char* id) {
        for (const Parameter& p : of(h)->parameters) {
          if (p.id == id) return p.value;
        }
        return 0.0f;
      },
      [](KWRig* h, int32_t i) { return of(h)->parameters.at(i).id.c_str(); },
      [](KWRig* h, int32_t i) { return of(h)->parameters.at(i).minimum; },
      [](KWRig* h, int32_t i) { return of(h)->parameters.at(i).maximum; },
      [](KWRig* h, int32_t i) { return of(h)->parameters.at(i).defaultValue; },
      [](KWRig* h, const char* id, bool enabled, float v) {
        if (enabled) {
          of(h)->debugOverrides[id] = v;
        } else {
          of(h)->debugOverrides.erase(id);
        }
      },
  };
  return table;
}

}  // namespace kw::viewtest
