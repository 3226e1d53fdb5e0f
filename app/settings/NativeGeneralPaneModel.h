#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeSettingsViewModel;

// The general pane's own rules: the interface language picker, the launch
// at login switch with its approval footer, and whether the advanced
// section shows. What it remembers (the last login status, the developer
// unlock) lives in the settings view's model, so it outlives the pane; the
// status read that runs while the pane is shown ends with the pane.
// Main executor only.
class NativeGeneralPaneModel {
 public:
  struct Choice {
    std::string value;
    std::string label;
    friend bool operator==(const Choice&, const Choice&) = default;
  };

  // The picker's choices in order, labelled in the interface language.
  static std::vector<Choice> languageChoices();
  // The stored "uiLanguage" when it is text, else "system".
  static std::string language(const JSONValue& settings);
  // What the launch switch shows: the status's "enabled" once a status has
  // it, else the stored "launchAtLogin", else off.
  static bool launchAtLogin(const JSONValue& settings, const JSONValue& loginStatus);
  // The status says the system holds the login item for the user's
  // approval.
  static bool requiresApproval(const JSONValue& loginStatus);
  // Builds without the maker's integration, or with developer tools
  // unlocked, show the log viewer and capture troubleshooting.
  static bool advancedShown(bool hasOfficial, bool developerUnlocked) { return !hasOfficial || developerUnlocked; }

  explicit NativeGeneralPaneModel(NativeSettingsViewModel& view);
  ~NativeGeneralPaneModel();
  NativeGeneralPaneModel(const NativeGeneralPaneModel&) = delete;
  NativeGeneralPaneModel& operator=(const NativeGeneralPaneModel&) = delete;

  // The pane is shown: the login status is read (again).
  void appear();
  // The pane went: its status read is cancelled.
  void disappear();

  std::string language() const;
  bool launchAtLogin() const;
  bool approvalFooter() const;
  bool advancedShown() const;

  void setLanguage(std::string_view value);
  // Changes the login item, then reads its status whatever the outcome;
  // the switch keeps its old value until the status lands.
  void setLaunchAtLogin(bool enabled);
  // "Open Login Items settings" of the approval footer.
  void openLoginItems();
  void openLogs();
  void reviewOnboarding();

 private:
  NativeSettingsViewModel& view_;
  TaskHandle<void> appearance_;
};

}  // namespace kw
