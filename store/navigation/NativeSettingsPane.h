#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// The panes of the settings window, in the order of its sidebar.
enum class NativeSettingsPane { needsAttention, brannock, speech, recordsPrivacy, aiAccount, general, about };

inline constexpr std::array<NativeSettingsPane, 7> allSettingsPanes = {
    NativeSettingsPane::needsAttention, NativeSettingsPane::brannock,  NativeSettingsPane::speech,
    NativeSettingsPane::recordsPrivacy, NativeSettingsPane::aiAccount, NativeSettingsPane::general,
    NativeSettingsPane::about};

// The name links and documents use for the pane ("recordsPrivacy").
std::string_view rawValue(NativeSettingsPane pane) noexcept;
// The pane of exactly that name (case counts); none for any other text.
std::optional<NativeSettingsPane> nativeSettingsPane(std::string_view rawValue) noexcept;
// The sidebar title in the current interface language, looked up on every
// call so that a change of language shows at once.
std::string title(NativeSettingsPane pane);
// The screen name the "screen_viewed" analytics event reports for the pane.
std::string_view analyticsScreen(NativeSettingsPane pane) noexcept;

}  // namespace kw
