#pragma once

#include <string>
#include <string_view>

namespace kw {

// What the home page shows when a successful load found nothing: the
// warming-up message while automatic recording is on, else the call to turn
// it on with its button (whose action the page supplies).
struct NativeRecordingEmptyState {
  // The symbol of the empty-state view: "list.bullet" or "eye".
  std::string symbol;
  std::string title;
  // Empty when recording is off.
  std::string detail;
  // The turn-on button, "native-home-enable-recording"; only when off.
  bool showsEnableButton = false;
  std::string enableTitle;

  friend bool operator==(const NativeRecordingEmptyState&, const NativeRecordingEmptyState&) = default;
};

NativeRecordingEmptyState nativeRecordingEmptyState(bool recording, std::string_view language);

}  // namespace kw
