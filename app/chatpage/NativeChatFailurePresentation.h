#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/navigation/NativeSettingsRow.h"

namespace kw {

// What the composer shows for a failed send: the message in the current
// interface language and, when the user can remove the cause in Settings,
// the row to open there.
struct NativeChatFailurePresentation {
  std::string message;
  std::optional<NativeSettingsRow> settingsRow;

  friend bool operator==(const NativeChatFailurePresentation&, const NativeChatFailurePresentation&) = default;
};

// The presentation of the store's chat failure text: a backend failure's
// code, or an error's own message. The composer's two input-check messages
// (as resolved in the current language) are shown unchanged; the codes of
// the table match only whole and exactly; anything else, the empty text
// among it, gets the general message, so that a code the backend adds later
// never reaches the user raw. Reads the current language at every call.
NativeChatFailurePresentation nativeChatFailurePresentation(std::string_view failure);

}  // namespace kw
