#include "app/surface/NativeRelationshipText.h"

#include <cmath>
#include <cstdint>

#include "support/localization/Localization.h"

namespace kw {

std::string nativeRelationshipNumber(double bond) {
  if (!std::isfinite(bond)) return "0";
  const double truncated = std::trunc(bond);
  // Bond values are small; anything beyond the integer range is clamped.
  if (truncated >= 9.2e18) return std::to_string(INT64_MAX);
  if (truncated <= -9.2e18) return std::to_string(INT64_MIN);
  return std::to_string(static_cast<std::int64_t>(truncated));
}

std::string nativeBondStageLabel(std::string_view stage) {
  for (std::string_view known : {"panic", "distant", "familiar", "dependent", "tsundere"}) {
    if (stage == known) return kw::L("bondStage." + std::string(stage));
  }
  return "";
}

}  // namespace kw
