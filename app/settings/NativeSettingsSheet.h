#pragma once

#include <optional>
#include <string_view>

namespace kw {

// The sheets the settings window shows over its panes, one at a time.
enum class NativeSettingsSheet { capabilities, permissions, sharing, logs, routes, lab, diagnostics, credentials, webhook };

// The case's name ("capabilities").
std::string_view rawValue(NativeSettingsSheet sheet) noexcept;
std::optional<NativeSettingsSheet> nativeSettingsSheet(std::string_view rawValue) noexcept;

}  // namespace kw
