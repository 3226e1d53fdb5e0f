// What the application inspects of the character view: the alpha of a
// pixel, snapshots, diagnostics, the parameter catalog and the parameter
// lab's actions; and the shutdown.
#include <chrono>
#include <cmath>
#include <limits>

#include "character/render/RigImage.h"
#include "character/view/PetRenderer.h"
#include "character/view/PetViewDirector.h"
#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

// How long a plain "set" holds its value before the model has it back.
constexpr auto kNudge = std::chrono::milliseconds(250);

constexpr const char* kCoreParameters[] = {
    "ParamAngleX",      "ParamAngleY",    "ParamAngleZ",    "ParamEyeBallX",  "ParamEyeBallY",   "ParamEyeLOpen",
    "ParamEyeROpen",    "ParamBrowLForm", "ParamBrowRForm", "ParamMouthForm", "ParamMouthOpenY", "ParamBodyAngleY",
    "ParamBodyAngleZ1", "Breath",         "Param65",        "Param66",        "Param67",         "Param68",
    "Param69",          "Param93",        "Param100",       "Param101"};

// A backing coordinate as the bridge takes it: none when it is not finite
// or does not fit a 32-bit integer.
std::optional<std::int32_t> backingCoordinate(double value) {
  const double truncated = std::trunc(value);
  if (!(truncated >= std::numeric_limits<std::int32_t>::min() &&
        truncated <= std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(truncated);
}

JSONValue unsignedCount(std::uint64_t value) {
  if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return JSONValue(static_cast<std::int64_t>(value));
  }
  return JSONValue(static_cast<double>(value));
}

std::string localized(std::string_view key) { return NativeLocalization::text(key, NativeLocalization::language()); }

}  // namespace

std::uint8_t PetRenderer::pixelAlpha(NativePoint point) {
  KW_CHECK_SEQUENCE(sequence_);
  if (renderer_ == nullptr) return 0;
  const double scale = host_.backingScale();
  const std::optional<std::int32_t> x = backingCoordinate(point.x * scale);
  const std::optional<std::int32_t> y = backingCoordinate(point.y * scale);
  if (!x || !y) return 0;
  return bridge_.alpha(renderer_, *x, *y);
}

bool PetRenderer::saveSnapshot(const std::filesystem::path& file) {
  KW_CHECK_SEQUENCE(sequence_);
  if (renderer_ == nullptr || renderedWidth_ <= 0 || renderedHeight_ <= 0) return false;
  const std::size_t width = static_cast<std::size_t>(renderedWidth_);
  const std::size_t height = static_cast<std::size_t>(renderedHeight_);
  const std::size_t row = width * 4;
  std::vector<std::uint8_t> bottomUp;
  try {
    bottomUp.assign(row * height, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!bridge_.copyRGBA(renderer_, bottomUp.data(), bottomUp.size())) return false;
  std::vector<std::uint8_t> topDown(bottomUp.size());
  for (std::size_t y = 0; y < height; ++y) {
    std::copy_n(bottomUp.data() + (height - 1 - y) * row, row, topDown.data() + y * row);
  }
  const std::string png = render::encodePng(topDown.data(), renderedWidth_, renderedHeight_, /*premultiplied=*/true);
  if (png.empty()) return false;
  try {
    atomicWrite(file, png);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

JSONValue::Object PetRenderer::diagnostics() {
  KW_CHECK_SEQUENCE(sequence_);
  JSONValue::Object d;
  d["renderer"] = rendererStatus();
  d["frames"] = frameCount_;
  d["active"] = active_;
  d["fps"] = fps_;
  d["width"] = renderedWidth_;
  d["height"] = renderedHeight_;
  d["mood"] = mood_;
  d["intensity"] = intensity_;
  d["speechLevel"] = static_cast<double>(lip_);
  d["facing"] = facesLeft_ ? "left" : "right";
  JSONValue::Object target;
  for (const auto& [id, value] : targetParameters_) target.emplace(id, static_cast<double>(value));
  d["targetCoreParams"] = std::move(target);
  d["behavior"] = cachedBehavior();
  if (idleDirector_) d["idleDirector"] = idleDirector_->diagnostics();
  if (renderer_ != nullptr) {
    d["alphaReadbackBytes"] = unsignedCount(bridge_.alphaReadbackBytes(renderer_));
    d["snapshotReadbackBytes"] = unsignedCount(bridge_.snapshotReadbackBytes(renderer_));
    d["sampleCount"] = 2;
    d["parameterCount"] = bridge_.parameterCount(renderer_);
    d["drawableCount"] = bridge_.drawableCount(renderer_);
    d["mouthOpen"] = static_cast<double>(bridge_.parameter(renderer_, "ParamMouthOpenY"));
    d["breath"] = static_cast<double>(bridge_.parameter(renderer_, "Breath"));
    d["eyeOpen"] = static_cast<double>(bridge_.parameter(renderer_, "ParamEyeLOpen"));
    JSONValue::Object actual;
    for (const char* id : kCoreParameters) actual.emplace(id, static_cast<double>(bridge_.parameter(renderer_, id)));
    d["actualCoreParams"] = std::move(actual);
  }
  return d;
}

JSONValue PetRenderer::parameterCatalog() {
  KW_CHECK_SEQUENCE(sequence_);
  JSONValue::Array parameters;
  if (renderer_ != nullptr) {
    const std::int32_t count = bridge_.parameterCount(renderer_);
    for (std::int32_t i = 0; i < count; ++i) {
      const std::string id = bridge_.parameterID(renderer_, i);
      parameters.push_back(JSONValue::object({
          {"id", id},
          {"name", id},
          {"minimum", static_cast<double>(bridge_.parameterMin(renderer_, i))},
          {"maximum", static_cast<double>(bridge_.parameterMax(renderer_, i))},
          {"defaultValue", static_cast<double>(bridge_.parameterDefault(renderer_, i))},
          {"value", static_cast<double>(bridge_.parameter(renderer_, id.c_str()))},
          {"held", heldParameters_.count(id) > 0},
      }));
    }
  }
  return JSONValue::object({{"parameters", JSONValue(std::move(parameters))}});
}

void PetRenderer::parameterAction(const JSONValue::Object& action) {
  KW_CHECK_SEQUENCE(sequence_);
  if (renderer_ == nullptr) throw NativeError(localized("角色模型尚未加载。"));
  auto member = [&action](const char* key) -> const JSONValue* {
    auto it = action.find(key);
    return it == action.end() ? nullptr : &it->second;
  };
  const JSONValue* typeValue = member("type");
  const std::string type = typeValue != nullptr && typeValue->isString() ? typeValue->text() : "set";
  if (type == "reset-all") {
    for (const auto& [id, value] : debugOverrides_) bridge_.debugParameter(renderer_, id.c_str(), false, 0);
    debugOverrides_.clear();
    heldParameters_.clear();
    return;
  }

  const JSONValue* idValue = member("id");
  const JSONValue catalog = parameterCatalog();
  const JSONValue* entry = nullptr;
  if (idValue != nullptr && idValue->isString()) {
    for (const JSONValue& candidate : catalog.list("parameters")) {
      if (candidate.text("id", "") == idValue->text()) {
        entry = &candidate;
        break;
      }
    }
  }
  if (entry == nullptr) throw NativeError(localized("模型参数不存在。"));
  const std::string id = idValue->text();

  if (type == "set-hold") {
    const JSONValue* enabled = member("enabled");
    if (enabled != nullptr && enabled->boolean() == true) {
      heldParameters_.insert(id);
      auto existing = debugOverrides_.find(id);
      const float value =
          existing != debugOverrides_.end() ? existing->second : static_cast<float>(entry->number("value", 0));
      debugOverrides_[id] = value;
      bridge_.debugParameter(renderer_, id.c_str(), true, value);
    } else {
      heldParameters_.erase(id);
      debugOverrides_.erase(id);
      bridge_.debugParameter(renderer_, id.c_str(), false, 0);
    }
    return;
  }

  const JSONValue* requested = member("value");
  const double v = requested != nullptr && requested->isNumber() ? *requested->number() : 0;
  const double minimum = entry->number("minimum", 0);
  const double maximum = entry->number("maximum", 1);
  const float value = static_cast<float>(std::min(std::max(v, minimum), maximum));
  debugOverrides_[id] = value;
  bridge_.debugParameter(renderer_, id.c_str(), true, value);
  if (heldParameters_.count(id) > 0) return;
  // A plain "set" is a nudge: it lasts a quarter of a second unless renewed
  // with another value or held.
  executor_.postAfter(kNudge, [this, current = liveness_.token(), id, value] {
    if (!current || heldParameters_.count(id) > 0 || renderer_ == nullptr) return;
    auto it = debugOverrides_.find(id);
    if (it == debugOverrides_.end() || it->second != value) return;
    bridge_.debugParameter(renderer_, id.c_str(), false, 0);
    debugOverrides_.erase(it);
  });
}

void PetRenderer::shutdown() {
  KW_CHECK_SEQUENCE(sequence_);
  stopTimer();
  // Deferred work (a nudge's release, a window move) finds the view shut.
  liveness_.invalidate();
  if (windowMoveObserver_) {
    host_.observeWindowMoves(nullptr);
    windowMoveObserver_ = false;
  }
  if (renderer_ != nullptr) {
    bridge_.destroy(renderer_);
    renderer_ = nullptr;
  }
}

}  // namespace kw
