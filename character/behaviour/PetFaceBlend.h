#pragma once

#include <optional>
#include <string>

#include "character/behaviour/PetCompiledCurves.h"
#include "character/behaviour/PetJSONDecoding.h"

namespace kw {

// A face blend that a curve asks for: a mood's face, weighed by a formula.
struct PetFaceBlend {
  std::string mood;
  std::string weight;  // expression

  static PetFaceBlend decode(const kw::JSONValue& value, const std::string& path);
  bool operator==(const PetFaceBlend&) const = default;
};

// A curve that plays for a fixed time.
struct PetTimedCurve {
  double d = 0;
  PetExpressionMap channels;
  std::optional<PetExpressionMap> stickers;
  std::optional<PetFaceBlend> face;
  PetCompiledCurve compiled;  // filled when the rules load

  static PetTimedCurve decode(const kw::JSONValue& value, const std::string& path);
  bool operator==(const PetTimedCurve&) const = default;
};

}  // namespace kw
