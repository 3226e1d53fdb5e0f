#include "store/NativeQuietState.h"

#include <ctime>

#include "support/localization/Localization.h"

namespace kw {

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

}  // namespace kw
