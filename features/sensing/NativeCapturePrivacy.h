#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WindowSource.h"
#include "support/documents/CapturePrivacyDefaults.h"

namespace kw {
class JSONValue;
}

// What must never be captured: applications, by their ids, and private
// browser windows, by markers in their titles. On this desktop an
// application is known by the ids its windows carry (WM_CLASS instance and
// class, the GTK application id), which stand where other systems have one
// bundle id.
class NativeCapturePrivacy {
 public:
  NativeCapturePrivacy() = default;
  // The document's Linux application ids, then the user's own, lower-cased.
  NativeCapturePrivacy(const std::vector<std::string>& userBundleIDs, const kw::CapturePrivacyDefaults& defaults);

  // Lower-cased ids whose windows are never captured.
  std::set<std::string> bundleIDs;
  // Lower-cased markers; a window whose lower-cased title holds one is private.
  std::vector<std::string> titleMarkers;

  // "excluded_application", "private_window" or nothing.
  std::optional<std::string> reason(const std::optional<std::string>& bundleID,
                                    const std::optional<std::string>& title) const;
  // The same for a window that carries several application ids: excluded
  // when any of them is.
  std::optional<std::string> reason(const std::vector<std::string>& applicationIDs,
                                    const std::optional<std::string>& title) const;

  bool isExcludedApplication(const std::vector<std::string>& applicationIDs) const;
  // A window whose pixels are never read: an excluded application's, or a
  // private one by its title.
  bool isPrivacyWindow(const kw::platform::WindowFacts& window) const;

  // Why the window in front of the user cannot be captured now, if it
  // cannot: no active window, or one that is not on screen, gives
  // "no_foreground_window".
  std::optional<std::string> currentForegroundReason(kw::platform::WindowSource& windows) const;
  static std::optional<std::string> foregroundReason(const NativeCapturePrivacy& privacy,
                                                     const std::optional<std::uint32_t>& active,
                                                     const std::vector<kw::platform::WindowFacts>& stack);
  // The root child that holds the active window, when it is on screen.
  static const kw::platform::WindowFacts* foregroundWindow(const std::optional<std::uint32_t>& active,
                                                           const std::vector<kw::platform::WindowFacts>& stack);

  bool operator==(const NativeCapturePrivacy&) const = default;
};

// The ids of the user's excluded applications from the settings value
// `captureExcludedApplications`: each element's "bundleID" string, in order.
std::vector<std::string> nativeExcludedApplicationIDs(const kw::JSONValue* setting);
