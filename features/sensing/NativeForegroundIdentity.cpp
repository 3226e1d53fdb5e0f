#include "features/sensing/NativeForegroundIdentity.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "features/sensing/NativeForegroundTimeline.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr std::size_t kMostNameUnits = 160;

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// WM_CLASS instance and class come first when set; the GTK application id
// follows them.
std::optional<std::string> wmClass(const platform::WindowFacts& window) {
  if (window.applicationIDs.size() >= 2) return window.applicationIDs[1];
  return std::nullopt;
}

std::optional<std::string> gtkApplicationID(const platform::WindowFacts& window) {
  if (window.applicationIDs.size() >= 3) return window.applicationIDs[2];
  return std::nullopt;
}

}  // namespace

std::optional<std::string> NativeForegroundIdentity::procExecutableName(std::int32_t pid) {
  std::error_code error;
  const std::filesystem::path target =
      std::filesystem::read_symlink(std::filesystem::path("/proc") / std::to_string(pid) / "exe", error);
  if (error || target.filename().empty()) return std::nullopt;
  return target.filename().string();
}

std::optional<NativeForegroundFact::Identity> NativeForegroundIdentity::current(const NativeCapturePrivacy& privacy,
                                                                                platform::WindowSource& windows,
                                                                                const ExecutableName& executableName) {
  return of(privacy, windows.activeWindow(), windows.stackingOrder(), executableName);
}

std::optional<NativeForegroundFact::Identity> NativeForegroundIdentity::of(
    const NativeCapturePrivacy& privacy, const std::optional<std::uint32_t>& active,
    const std::vector<platform::WindowFacts>& stack, const ExecutableName& executableName) {
  if (!active || *active == 0) return std::nullopt;
  const auto owner = std::find_if(stack.begin(), stack.end(), [&](const platform::WindowFacts& window) {
    return window.client == *active || window.id == *active;
  });
  if (owner == stack.end()) return std::nullopt;

  std::optional<std::string> bundleID = gtkApplicationID(*owner);
  if (!bundleID) bundleID = wmClass(*owner);
  if (bundleID && privacy.bundleIDs.contains(lowered(*bundleID))) return NativeForegroundFact::Excluded{};

  // The owner's first layer-0 window from the front: mapped, on screen and
  // managed by the window manager (override-redirect ones are menus,
  // tooltips and the like).
  const platform::WindowFacts* front = nullptr;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    const bool sameOwner = owner->ownerPID ? it->ownerPID == owner->ownerPID : &*it == &*owner;
    if (sameOwner && !it->overrideRedirect && it->mapState == platform::WindowFacts::MapState::viewable) {
      front = &*it;
      break;
    }
  }
  const std::optional<std::string> localizedName = wmClass(*owner);
  const std::optional<std::string> executable =
      owner->ownerPID && executableName ? executableName(*owner->ownerPID) : std::nullopt;
  const std::optional<std::string> title = front ? front->title : std::nullopt;

  if (privacy.reason(bundleID, title)) return NativeForegroundFact::Excluded{};

  std::string id = bundleID ? *bundleID : executable ? *executable : localizedName ? *localizedName : "unknown";
  id = NativeWindowTitleRedactor::truncated(id, kMostNameUnits);
  std::string name;
  if (localizedName) name = std::string(text::trimWhitespacesAndNewlines(*localizedName));
  if (name.empty()) name = id;
  name = NativeWindowTitleRedactor::truncated(name, kMostNameUnits);
  return NativeForegroundFact::Application{std::move(name), std::move(id), NativeWindowTitleRedactor::redact(title)};
}

}  // namespace kw
