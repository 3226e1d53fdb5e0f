#pragma once

#include <string>
#include <string_view>

namespace kw {
class JSONValue;

// The automatic-recording state every status line shows, derived from the
// settings document and the permission report (null before one was read).
enum class NativeRecordingState { paused, notStarted, needsPermission, needsRestart, starting, recording, blocked };

namespace NativeRecording {
// Whether the settings switch automatic sampling on ("debug"
// "activitySamplingEnabled" is the boolean true).
bool samplingEnabled(const kw::JSONValue& settings);
// Whether capture may run: sampling on, and onboarding complete or the
// move-in chapter with consent and a successful probe.
bool captureEnabled(const kw::JSONValue& settings);
NativeRecordingState resolve(const kw::JSONValue& settings, const kw::JSONValue& permissions);
// The state's text in the current interface language.
std::string message(NativeRecordingState state);
// The catalog key of the state's text.
const char* messageKey(NativeRecordingState state);
// Whether the state asks the user to act (the status dot warns and the
// recovery button shows).
bool needsAttention(NativeRecordingState state);
}  // namespace NativeRecording

// The capture health's status as the user reads it: the text-recognition
// codes get their texts, the known words theirs, and any other status is
// shown as it stands (through the catalog).
std::string nativeCaptureStatus(std::string_view status);
// The application update's status as the user reads it, with the same
// fallback.
std::string nativeUpdateStatus(std::string_view status);

}  // namespace kw
