#include "features/sensing/NativeCapturePrivacy.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "support/json/JSONValue.h"

namespace {

// Full Unicode lower-casing, root locale: titles in any script.
std::string lowered(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace

NativeCapturePrivacy::NativeCapturePrivacy(const std::vector<std::string>& userBundleIDs,
                                           const kw::CapturePrivacyDefaults& defaults) {
  for (const auto& application : defaults.applications) {
    for (const std::string& id : application.linuxAppIds) bundleIDs.insert(lowered(id));
  }
  for (const std::string& id : userBundleIDs) bundleIDs.insert(lowered(id));
  for (const std::string& marker : defaults.privateWindowTitleMarkers) titleMarkers.push_back(lowered(marker));
}

std::optional<std::string> NativeCapturePrivacy::reason(const std::optional<std::string>& bundleID,
                                                        const std::optional<std::string>& title) const {
  std::vector<std::string> ids;
  if (bundleID) ids.push_back(*bundleID);
  return reason(ids, title);
}

bool NativeCapturePrivacy::isExcludedApplication(const std::vector<std::string>& applicationIDs) const {
  for (const std::string& id : applicationIDs) {
    if (bundleIDs.contains(lowered(id))) return true;
  }
  return false;
}

std::optional<std::string> NativeCapturePrivacy::reason(const std::vector<std::string>& applicationIDs,
                                                        const std::optional<std::string>& title) const {
  if (isExcludedApplication(applicationIDs)) return "excluded_application";
  if (title) {
    const std::string text = lowered(*title);
    for (const std::string& marker : titleMarkers) {
      if (text.find(marker) != std::string::npos) return "private_window";
    }
  }
  return std::nullopt;
}

bool NativeCapturePrivacy::isPrivacyWindow(const kw::platform::WindowFacts& window) const {
  return reason(window.applicationIDs, window.title).has_value();
}

const kw::platform::WindowFacts* NativeCapturePrivacy::foregroundWindow(
    const std::optional<std::uint32_t>& active, const std::vector<kw::platform::WindowFacts>& stack) {
  if (!active || *active == 0) return nullptr;
  for (const auto& window : stack) {
    if ((window.client == *active || window.id == *active) &&
        window.mapState == kw::platform::WindowFacts::MapState::viewable) {
      return &window;
    }
  }
  return nullptr;
}

std::optional<std::string> NativeCapturePrivacy::foregroundReason(const NativeCapturePrivacy& privacy,
                                                                  const std::optional<std::uint32_t>& active,
                                                                  const std::vector<kw::platform::WindowFacts>& stack) {
  if (!active || *active == 0) return "no_foreground_window";
  const kw::platform::WindowFacts* window = nullptr;
  for (const auto& candidate : stack) {
    if (candidate.client == *active || candidate.id == *active) window = &candidate;
  }
  // The application decides before its window does: an excluded one is
  // named as such even when its window is not on screen.
  if (window && privacy.isExcludedApplication(window->applicationIDs)) return "excluded_application";
  const kw::platform::WindowFacts* foreground = foregroundWindow(active, stack);
  if (!foreground) return "no_foreground_window";
  return privacy.reason(foreground->applicationIDs, foreground->title);
}

std::optional<std::string> NativeCapturePrivacy::currentForegroundReason(kw::platform::WindowSource& windows) const {
  const std::optional<std::uint32_t> active = windows.activeWindow();
  return foregroundReason(*this, active, windows.stackingOrder());
}

std::vector<std::string> nativeExcludedApplicationIDs(const kw::JSONValue* setting) {
  std::vector<std::string> ids;
  if (!setting || !setting->isArray()) return ids;
  for (const kw::JSONValue& element : setting->values()) {
    const kw::JSONValue* id = element.find("bundleID");
    if (id && id->isString()) ids.push_back(id->text());
  }
  return ids;
}
