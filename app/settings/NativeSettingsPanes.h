#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/NativeSettingsStore.h"
#include "store/navigation/NativeSettingsPane.h"
#include "store/navigation/NativeSettingsRow.h"
#include "support/json/JSONValue.h"

namespace kw {

// The character pane: how large Brannock is drawn and four switches, all
// local preferences.
namespace NativeCharacterPane {

inline constexpr double scaleLower = 0.25;
inline constexpr double scaleUpper = 1.0;
inline constexpr double scaleStep = 0.05;
inline constexpr double scaleDefault = 0.5;

// The four switch rows, in the pane's order after the scale row; each
// defaults to on.
inline constexpr NativeSettingsRow switchRows[] = {NativeSettingsRow::brannockVisible, NativeSettingsRow::alwaysOnTop,
                                                   NativeSettingsRow::followMouse,
                                                   NativeSettingsRow::motionSystemEnabled};

// "scale" as a JSON number, else 0.5.
double scale(const JSONValue& settings);

}  // namespace NativeCharacterPane

// "50%": the whole part of value × 100, truncated (0.999 shows 99%).
std::string nativePercentText(double value);

// The speech pane: volume and output, the voice preview, proactive speech,
// automatic quiet, the push-to-talk hotkey and the two permissions voice
// input needs.
namespace NativeSpeechPane {

inline constexpr double volumeDefault = 0.6;
inline constexpr double volumeStep = 0.05;
inline constexpr double silenceDefault = 5;
inline constexpr double silenceLower = 0;
inline constexpr double silenceUpper = 120;
inline constexpr std::string_view hotkeyDefault = "right-option";

struct Choice {
  std::string value;
  std::string label;
  friend bool operator==(const Choice&, const Choice&) = default;
};

// What the pane shows for one settings document.
struct Values {
  double volume = volumeDefault;
  std::string outputMode = "tts";
  bool proactiveEnabled = true;
  std::string interrupt = "direct";
  double silenceMinutes = silenceDefault;
  bool quietAutomatic = true;
  bool hotkeyEnabled = false;
  std::string hotkey{hotkeyDefault};
  // "brannockVisible" is on (or absent): picks the proactive label.
  bool brannockVisible = true;
  friend bool operator==(const Values&, const Values&) = default;
};
Values values(const JSONValue& settings);

// Labels in the interface language.
std::string proactiveLabel(bool brannockVisible);
std::string previewLabel(std::string_view voicePreviewStatus);
// "5 min": the whole part of the stored minutes.
std::string silenceText(double minutes);
// The output modes and the interruption styles, in menu order.
std::vector<Choice> outputChoices();
std::vector<Choice> interruptChoices();
// The nine hotkeys in menu order, labelled with this platform's key names
// (Option is Alt, Command is Super); the values stay as stored.
std::vector<Choice> hotkeyChoices();

// Whether the permission row of the snapshot key ("microphone",
// "accessibility") shows: the permission is neither granted nor
// "not-required". A report that is missing or unusable counts as not
// granted.
bool permissionRowShown(const JSONValue& snapshot, std::string_view key);

}  // namespace NativeSpeechPane

// The needs-attention pane: the problems only the user can resolve, each
// with the place where it is resolved.
namespace NativeNeedsAttentionPane {

struct Row {
  NativeSettingsRow row = NativeSettingsRow::aiAttention;
  std::string text;
  // Where "Resolve" sends the user.
  NativeSettingsPane target = NativeSettingsPane::aiAccount;
  std::string focus;
  friend bool operator==(const Row&, const Row&) = default;
};

// The AI row (no official integration and the attention flag set) and the
// agents row (not the sandboxed edition and pending workspaces), in that
// order; none means the pane says everything is taken care of.
std::vector<Row> rows(const NativeSettingsReading& reading);
// "Resolve": selects the row's target pane and row, then brings the window
// forward when the workbench navigation can.
void resolve(NativeWorkbenchNavigation& navigation, const Row& row);

}  // namespace NativeNeedsAttentionPane

}  // namespace kw
