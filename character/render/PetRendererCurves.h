#pragma once

#include <optional>
#include <string>

#include "character/render/NativePetGeometry.h"
#include "support/json/JSONValue.h"

namespace kw {

// Pure helpers of the character view: the doze curves that nod the
// character off and wake it again, the bell pulse inside them, and the
// pointer direction for eye and head following.

// A head pose of the doze beats: angles in degrees (added to ParamAngleX,
// ParamAngleY, ParamAngleZ) and an eye openness factor.
struct PetDozePose {
  double x = 0, y = 0, z = 0, eyes = 1;
  bool operator==(const PetDozePose&) const = default;
};

struct PetRendererCurves {
  // u clamped to [0, 1]; below 0 or not a number gives 0.
  static double clampUnit(double u);
  // clampUnit(u) eased by smoothstep u²(3 − 2u).
  static double easeSmooth(double u);
  // Rises from 0 at t = 0 to 1 at `rise` and falls back to 0 over `fall`.
  static double riseAndFall(double t, double rise, double fall);
  // The same curve ending at `end`: riseAndFall(t, peak, end − peak).
  static double bell(double t, double peak, double end);
  // The "doze" beat at `seconds` since it began (6.6 s long).
  static PetDozePose dozePose(double seconds);
  // Waking from `from`, `seconds` after the wake-up began (2.2 s long).
  static PetDozePose dozeRecovery(double seconds, const PetDozePose& from);
  // The unit direction from the model's centre towards the pointer, or
  // none without a pointer, for an empty model rectangle, or beyond half
  // the rectangle's diagonal.
  static std::optional<NativePoint> cursorTarget(const std::optional<NativePoint>& pointer, const NativeRect& model);
};

// {"cursor": {"eyeBlend": number}} of the pet-body rules: the eye blend time
// handed to the bridge's focus eye rules.
struct PetCursorEyeRules {
  float eyeBlend = 0;

  // Throws kw::NativeError("Invalid cursor.eyeBlend") when the key is
  // missing, or the value is not a finite number above 0.
  static PetCursorEyeRules decode(const kw::JSONValue& rules);
};

}  // namespace kw
