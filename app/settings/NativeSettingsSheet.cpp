#include "app/settings/NativeSettingsSheet.h"

#include <array>
#include <utility>

namespace kw {

namespace {

constexpr std::array<std::pair<NativeSettingsSheet, std::string_view>, 9> names = {{
    {NativeSettingsSheet::capabilities, "capabilities"},
    {NativeSettingsSheet::permissions, "permissions"},
    {NativeSettingsSheet::sharing, "sharing"},
    {NativeSettingsSheet::logs, "logs"},
    {NativeSettingsSheet::routes, "routes"},
    {NativeSettingsSheet::lab, "lab"},
    {NativeSettingsSheet::diagnostics, "diagnostics"},
    {NativeSettingsSheet::credentials, "credentials"},
    {NativeSettingsSheet::webhook, "webhook"},
}};

}  // namespace

std::string_view rawValue(NativeSettingsSheet sheet) noexcept {
  for (const auto& [value, name] : names) {
    if (value == sheet) return name;
  }
  return {};
}

std::optional<NativeSettingsSheet> nativeSettingsSheet(std::string_view rawValue) noexcept {
  for (const auto& [value, name] : names) {
    if (name == rawValue) return value;
  }
  return std::nullopt;
}

}  // namespace kw
