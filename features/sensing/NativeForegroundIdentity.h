#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/session/NativeForegroundFact.h"
#include "features/sensing/NativeCapturePrivacy.h"
#include "platform/WindowSource.h"

namespace kw {

// The application in front and its front window, for the foreground feed.
// The frontmost application is the owner of the active window; its window
// is that owner's first normal, on-screen window from the front. It is
// named by its GTK application id, else its WM_CLASS class, and shown by
// its WM_CLASS class. An excluded application or a private window gives
// `excluded`: only the time is reported then. Nothing when no window is
// active. The title's redaction may fail the call.
struct NativeForegroundIdentity {
  // The executable's file name of a process, if it can be read.
  using ExecutableName = std::function<std::optional<std::string>(std::int32_t pid)>;

  static std::optional<NativeForegroundFact::Identity> current(const NativeCapturePrivacy& privacy,
                                                               platform::WindowSource& windows,
                                                               const ExecutableName& executableName = procExecutableName);
  static std::optional<NativeForegroundFact::Identity> of(const NativeCapturePrivacy& privacy,
                                                          const std::optional<std::uint32_t>& active,
                                                          const std::vector<platform::WindowFacts>& stack,
                                                          const ExecutableName& executableName);

  // The last component of /proc/<pid>/exe.
  static std::optional<std::string> procExecutableName(std::int32_t pid);
};

}  // namespace kw
