#pragma once

#include <string>

#include "store/NativeSettingsStore.h"

namespace kw {

class NativeSettingsViewModel;

// The records and privacy pane: what the user lets the companion observe
// and keep. The pane keeps nothing of its own: every render derives its
// rows from the store's reading (`view`), and every control writes through
// the store at once, one task per change, showing the new value only once
// the store has published it.
class SettingsRecordsPrivacyModel {
 public:
  // The choices of the two screenshot pickers, in menu order.
  static constexpr const char* artifactModes[] = {"none", "ephemeral", "standard"};
  static constexpr double retentionDays[] = {1, 3, 7, 30};

  struct View {
    bool recordingOn = false;
    // Recording on and AI organising on.
    bool organisingOn = false;
    // The recording state's status line: its catalog key and its colour
    // token ("teal", "warning", "secondary").
    std::string statusKey;
    std::string statusColour;
    // Onboarding is not complete ("onboarding"/"completedAt" is not a
    // string): the row that leads back into it.
    bool onboardingRow = false;
    // The report says screen recording is needed and not granted.
    bool screenRow = false;
    bool analysisOn = true;
    bool sharingAllowed = false;
    // No hosted-account integration: the row of the organising model.
    bool analysisModelRow = false;
    std::string analysisModelSummary;
    std::string artifactMode = "none";
    // The stored mode is not exactly "none".
    bool retentionShown = false;
    double retention = 3;
    bool memoryShown = false;
    bool calendarShown = false;
    bool musicOn = false;
    bool musicEnabled = false;
    // No hosted-account integration, or the developer tools unlocked.
    bool advancedShown = false;
    double samplingInterval = 30;
    bool samplingIntervalEnabled = false;
    bool organizingIntervalEnabled = false;
    friend bool operator==(const View&, const View&) = default;
  };

  static View view(const NativeSettingsReading& reading, bool developerUnlocked);
  // The screen entry of a permission report: "items"/"screen" when present
  // and not null, else "screen"; null when neither.
  static JSONValue screenEntry(const JSONValue& permissions);
  // Whether the screen row shows for that entry: not granted and not
  // "not-required".
  static bool screenRowShown(const JSONValue& permissions);

  explicit SettingsRecordsPrivacyModel(NativeSettingsViewModel& window);

  View view() const;

  // "自动记录": switching on before onboarding is complete asks for the
  // onboarding instead and writes nothing; switching on after it marks the
  // foreground notice shown first. Off is always written.
  void setRecording(bool on);
  void setAnalysis(bool on);
  // The two screenshot pickers run "activity.sampling.update" with only
  // the chosen member, then refresh the store.
  void setArtifactMode(const std::string& mode);
  void setRetention(double days);
  void setMusic(bool on);
  void setSamplingInterval(double seconds);
  // "管理…": the sharing sheet.
  void manageSharing();
  // "更改": the AI and account pane with its routes in focus, and the
  // settings window forward.
  void changeAnalysisModel();
  void requestOnboarding();

 private:
  NativeSettingsViewModel& window_;
};

}  // namespace kw
