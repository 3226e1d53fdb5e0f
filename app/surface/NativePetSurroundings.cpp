#include "app/surface/NativePetSurroundings.h"

#include <cmath>
#include <memory>

namespace kw {

namespace {

// The entry when the lookup gives it as a number.
std::optional<double> numberAt(const NativePetSurroundings::WindowLookup& window, std::string_view key) {
  const kw::JSONValue* value = window(key);
  return value ? value->number() : std::nullopt;
}

std::optional<NativeRect> rectangleOf(const kw::JSONValue* bounds) {
  if (!bounds || !bounds->isObject()) return std::nullopt;
  NativeRect rect;
  double* fields[] = {&rect.x, &rect.y, &rect.width, &rect.height};
  const char* keys[] = {"X", "Y", "Width", "Height"};
  for (int i = 0; i < 4; ++i) {
    const kw::JSONValue* member = bounds->find(keys[i]);
    const std::optional<double> value = member ? member->number() : std::nullopt;
    if (!value || !std::isfinite(*value)) return std::nullopt;
    *fields[i] = *value;
  }
  if (rect.width == 0 || rect.height == 0) return std::nullopt;
  return rect;
}

}  // namespace

std::optional<NativePoint> NativePetSurroundings::workPoint(std::optional<std::int32_t> frontmostPID,
                                                            std::int32_t ownPID, double screenTop,
                                                            const WindowListSource& source) {
  if (!frontmostPID || *frontmostPID == ownPID) return std::nullopt;
  for (const WindowLookup& window : source()) {
    if (numberAt(window, ownerPIDKey) != static_cast<double>(*frontmostPID)) continue;
    if (numberAt(window, layerKey) != 0.0) continue;
    const std::optional<NativeRect> bounds = rectangleOf(window(boundsKey));
    if (!bounds) return std::nullopt;
    return NativePoint{bounds->midX(), screenTop - bounds->midY()};
  }
  return std::nullopt;
}

std::optional<NativePoint> NativePetSurroundings::workPoint(kw::platform::WindowSource& windows, std::int32_t ownPID,
                                                            double screenTop) {
  const auto listed = [&windows] {
    std::vector<WindowLookup> lookups;
    for (const kw::platform::WindowEntry& window : windows.windows()) {
      kw::JSONValue::Object entry;
      if (window.ownerPID) entry[std::string(ownerPIDKey)] = static_cast<std::int64_t>(*window.ownerPID);
      entry[std::string(layerKey)] = window.layer;
      entry[std::string(boundsKey)] = kw::JSONValue::object({{"X", window.bounds.x},
                                                             {"Y", window.bounds.y},
                                                             {"Width", window.bounds.width},
                                                             {"Height", window.bounds.height}});
      auto shared = std::make_shared<const kw::JSONValue>(std::move(entry));
      lookups.push_back([shared](std::string_view key) { return shared->find(key); });
    }
    return lookups;
  };
  return workPoint(windows.frontmostPID(), ownPID, screenTop, listed);
}

}  // namespace kw
