#include "app/surface/NativeQuietState.h"

#include <algorithm>
#include <ctime>

#include "support/localization/Localization.h"

std::set<std::string> NativeQuietState::reasonCodes() const {
  std::set<std::string> codes = automaticReasons;
  if (manualUntil) codes.insert("manual");
  return codes;
}

std::optional<std::string> NativeQuietState::message() const {
  const std::string language = kw::NativeLocalization::language();
  if (!automaticReasons.empty()) return kw::NativeLocalization::text("全屏或通话中，Brannock 先不开口", language);
  if (!manualUntil) return std::nullopt;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(*manualUntil);
  std::tm local{};
  char clock[16] = "";
  if (localtime_r(&seconds, &local)) std::strftime(clock, sizeof clock, "%H:%M", &local);
  const std::string_view arguments[] = {clock};
  return kw::NativeLocalization::text("静音到 %@", language, arguments);
}

namespace {

// The edges of a rectangle whose width or height may be negative.
struct Edges {
  double minX, minY, maxX, maxY;
};

Edges edgesOf(const NativeRect& r) {
  return {std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height), std::max(r.x, r.x + r.width),
          std::max(r.y, r.y + r.height)};
}

}  // namespace

bool NativeQuietState::coversDisplay(const NativeRect& window, const std::vector<NativeRect>& displays) {
  const Edges w = edgesOf(window);
  for (const NativeRect& display : displays) {
    const Edges d = edgesOf(display);
    if (w.minX <= d.minX + 1 && w.minY <= d.minY + 1 && w.maxX >= d.maxX - 1 && w.maxY >= d.maxY - 1) return true;
  }
  return false;
}
