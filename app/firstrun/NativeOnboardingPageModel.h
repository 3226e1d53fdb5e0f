#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/firstrun/NativeFirstRunPose.h"
#include "store/NativeFirstRunStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"
#include "support/json/Published.h"

namespace kw {

// The onboarding page: the about-you questions, the recording consent, the
// screen permission and the move-in. Its pose is never stored: it follows
// the page's own state and the store's, so a welcome arriving from the
// backend moves the page on by itself. Every action starts a task on the
// main executor and does not wait for it; `advancing` and the store's busy
// flags make a second step refuse to start while one runs. Main executor
// only; the store outlives the page.
class NativeOnboardingPageModel {
 public:
  // `afterImport`: only the occupation question, owed after a profile
  // import into a profile whose onboarding is complete.
  NativeOnboardingPageModel(NativeFirstRunStore& store, Executor& main, bool afterImport,
                            std::function<void()> onClose);
  ~NativeOnboardingPageModel();
  NativeOnboardingPageModel(const NativeOnboardingPageModel&) = delete;
  NativeOnboardingPageModel& operator=(const NativeOnboardingPageModel&) = delete;

  // Sent before the page's own state changes (the store has its signal).
  [[nodiscard]] ObserverSubscription onWillChange(std::function<void()> observer) const {
    return willChange_.subscribe(std::move(observer));
  }

  // --- Page state ---
  const std::string& address() const noexcept { return address_; }
  const std::set<std::string>& occupations() const noexcept { return occupations_; }
  const std::string& other() const noexcept { return other_; }
  bool advancing() const noexcept { return advancing_; }
  bool preparing() const noexcept { return preparing_; }
  bool waitingForPermission() const noexcept { return waitingForPermission_; }
  bool recordingChoice() const noexcept { return recordingChoice_; }
  const JSONValue& permissions() const noexcept { return permissions_; }

  // Typing: the text is cleaned as it is typed.
  void setAddress(std::string typed);
  void setOther(std::string typed);
  // A chip: chosen when it was not, and the other way round.
  void toggleOccupation(const std::string& key);

  // --- Derived values ---
  bool busy() const;
  bool showsAddressQuestion() const;
  bool showsOccupationQuestion() const;
  bool screenGranted() const;
  NativeFirstRunPose pose() const;
  // The character's lines, localized (a welcome line as the backend sent it).
  std::vector<std::string> lines() const;
  bool hasCard() const;
  // The failure line of the store's error, when it shows one.
  std::optional<std::string> errorLine() const;
  std::string primaryTitle() const;
  std::string primaryIdentifier() const;
  bool primaryEnabled() const;
  bool primaryShowsProgress() const;
  bool quietEnabled() const;
  // The third line of the recording card names a third party except on
  // the self-hosted edition, where the consent has no privacy link either.
  std::vector<std::string> recordingBullets() const;
  bool showsPrivacyLink() const;

  // --- Actions (each starts a task) ---
  void appear();
  void disappear();
  void pressPrimary();
  void pressQuiet();
  void pressRetry();
  // The Return key in a field of the about card.
  void submitAbout();
  // The user came back to the application (from the desktop's settings).
  void applicationBecameActive();

  // --- The steps, for the tasks above ---
  Task<void> advance(bool recording);
  Task<void> aboutSubmission();
  Task<void> completion();
  Task<void> retry();

 private:
  NativeFirstRunReading reading() const { return store_.firstRunReading(); }
  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit();
  }
  void setAdvancing(bool value);
  void setPreparing(bool value);
  void setWaitingForPermission(bool value);
  void setPermissions(JSONValue report);
  // Starts (or restarts) the 1 s permission poll for the current wait.
  void restartPermissionPoll();
  Task<void> permissionPoll(LivenessToken alive);
  Task<void> readPermissions(LivenessToken alive);
  void start(Task<void> task);

  NativeFirstRunStore& store_;
  Executor& main_;
  const bool afterImport_;
  std::function<void()> onClose_;
  WillChangeSignal willChange_;

  std::string address_;
  std::set<std::string> occupations_;
  std::string other_;
  bool advancing_ = false;
  bool preparing_ = false;
  bool waitingForPermission_ = false;
  bool recordingChoice_ = true;
  JSONValue permissions_;
  bool appeared_ = false;

  std::optional<TaskHandle<void>> poll_;
  std::vector<TaskHandle<void>> tasks_;
  Liveness liveness_;
};

}  // namespace kw
