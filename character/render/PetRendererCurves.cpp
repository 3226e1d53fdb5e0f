#include "character/render/PetRendererCurves.h"

#include <cmath>

#include "support/base/NativeError.h"

namespace kw {

namespace {

constexpr double kPi = 3.14159265358979323846;

double clamp01(double v) {
  if (!(v > 0)) return 0;  // below 0, or not a number
  return v > 1 ? 1 : v;
}

double smoothstep(double s) {
  const double c = clamp01(s);
  return c * c * (3 - 2 * c);
}

struct Key {
  double t, y, eyes, z;
};
constexpr Key kDozeKeys[] = {{0.0, 0, 1.0, 0}, {1.2, -9, 0.55, 0}, {1.6, -4, 0.8, 0}, {3.0, -22, 0.3, 5}};

}  // namespace

double PetRendererCurves::clampUnit(double u) { return clamp01(u); }
double PetRendererCurves::easeSmooth(double u) { return smoothstep(u); }

double PetRendererCurves::riseAndFall(double t, double rise, double fall) {
  if (t < rise) return smoothstep(t / rise);
  return 1 - smoothstep((t - rise) / fall);
}

double PetRendererCurves::bell(double t, double peak, double end) { return riseAndFall(t, peak, end - peak); }

PetDozePose PetRendererCurves::dozePose(double e) {
  for (int k = 1; k < 4; ++k) {
    if (e < kDozeKeys[k].t) {
      const Key& a = kDozeKeys[k - 1];
      const Key& b = kDozeKeys[k];
      const double s = smoothstep((e - a.t) / (b.t - a.t));
      return {0, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s, a.eyes + (b.eyes - a.eyes) * s};
    }
  }
  if (e < 4.4) return {0, -22 + 1.5 * std::sin(2 * kPi * (e - 3) / 1.4), 5, 0.3};
  return dozeRecovery(e - 4.4, {0, -22, 5, 0.3});
}

PetDozePose PetRendererCurves::dozeRecovery(double t, const PetDozePose& p) {
  const double f = t + 4.4;
  const double c = clamp01(t / 0.12);
  const double g = 1 - (1 - c) * (1 - c);
  const double k = 5.5 - 4.4;
  PetDozePose out;
  out.x = p.x * (1 - g);
  if (f >= 4.6 && f < 5.2) {
    const double m = (f - 4.6) / (5.2 - 4.6);
    out.x += 6 * std::sin(4 * kPi * m) * (1 - smoothstep(m));
  }
  out.eyes = p.eyes + (1 - p.eyes) * g;
  if (f >= 5.3 && f < 5.5) out.eyes *= 1 - 0.85 * bell(f - 5.3, 0.1, 5.5 - 5.3);
  out.y = (p.y + (6 - p.y) * g) * (1 - smoothstep((t - k) / k));
  out.z = p.z * (1 - g);
  return out;
}

std::optional<NativePoint> PetRendererCurves::cursorTarget(const std::optional<NativePoint>& pointer,
                                                           const NativeRect& model) {
  if (!pointer || !(model.width > 0) || !(model.height > 0)) return std::nullopt;
  const double dx = pointer->x - model.midX(), dy = pointer->y - model.midY();
  if (std::hypot(dx, dy) > std::hypot(model.width, model.height) / 2) return std::nullopt;
  const double angle = std::atan2(dy / model.height, dx / model.width);
  return NativePoint{std::cos(angle), std::sin(angle)};
}

PetCursorEyeRules PetCursorEyeRules::decode(const kw::JSONValue& rules) {
  const kw::JSONValue* cursor = rules.find("cursor");
  const kw::JSONValue* blend = cursor == nullptr ? nullptr : cursor->find("eyeBlend");
  const std::optional<double> value = blend == nullptr ? std::nullopt : blend->number();
  const float eyeBlend = value ? static_cast<float>(*value) : 0.0f;
  if (!value || !std::isfinite(eyeBlend) || !(eyeBlend > 0)) throw kw::NativeError("Invalid cursor.eyeBlend");
  return {eyeBlend};
}

}  // namespace kw
