#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kw {

// The permission the guide window explains: screen recording (activity
// recording), the microphone (hold to talk) and accessibility (the global
// voice shortcut). The raw value is the case name, and also the permission
// id the device commands take.
enum class NativePermissionGuideKind { screen, microphone, accessibility };

namespace NativePermissionGuideKinds {

inline constexpr std::array<NativePermissionGuideKind, 3> allCases{
    NativePermissionGuideKind::screen, NativePermissionGuideKind::microphone,
    NativePermissionGuideKind::accessibility};

std::string_view rawValue(NativePermissionGuideKind kind) noexcept;
// None for any text that is not exactly a raw value.
std::optional<NativePermissionGuideKind> fromRawValue(std::string_view raw) noexcept;

// Catalog keys, looked up when shown.
// The window's title, which is also the guide's heading.
std::string_view title(NativePermissionGuideKind kind) noexcept;
std::string_view description(NativePermissionGuideKind kind) noexcept;
// The status while the permission is missing.
std::string_view notAllowed(NativePermissionGuideKind kind) noexcept;
// The feedback once the permission is there; the screen's feedback comes
// from the capture check instead.
std::string_view allowed(NativePermissionGuideKind kind) noexcept;

}  // namespace NativePermissionGuideKinds
}  // namespace kw
