#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/firstrun/NativeBackendInvitation.h"
#include "app/firstrun/NativeFirstRunPose.h"
#include "store/NativeConnectionStore.h"
#include "support/async/Clock.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/Published.h"

namespace kw {

// The page the first run's connect step shows.
enum class NativeConnectPage {
  // A backend is bound but its profile is not active: fresh start or import.
  profile,
  // The maker's hosted service: the sign-in card.
  officialSignIn,
  // A server of the user's own: the pairing form.
  pairing,
};

// The one section the connection page shows, in the order they win.
enum class NativeConnectionSection { restoring, keychain, migration, officialSignIn, selfHosted };

// The actions under the profile step's character.
enum class NativeProfileStepActions { resumeAndAbort, legacyChoice, importButton };

// The view that binds the profile to a backend: the first run's connect
// step (`firstRun`) or the connection page. It keeps what the user typed
// and chose and follows the store for everything else; its pages, their
// enabled states and texts are derived anew on every read. Buttons start
// tasks on the main executor and do not wait for them; the store's own
// guards make a second press harmless. While shown it prepares an empty
// profile by itself when there is nothing to choose, and on the pairing
// page it asks every 3 s whether the pending pairing was approved. Main
// executor only; the store outlives the model.
class NativeBackendConnectionModel {
 public:
  static constexpr Clock::Duration pollInterval = std::chrono::seconds(3);

  // `label`: the device name the form starts with (nativeDeviceLabel()).
  NativeBackendConnectionModel(NativeConnectionStore& store, Executor& main, bool firstRun, std::string label);
  ~NativeBackendConnectionModel();
  NativeBackendConnectionModel(const NativeBackendConnectionModel&) = delete;
  NativeBackendConnectionModel& operator=(const NativeBackendConnectionModel&) = delete;

  // Sent before the view's own state changes (the store has its signal).
  [[nodiscard]] ObserverSubscription onWillChange(std::function<void()> observer) const {
    return willChange_.subscribe(std::move(observer));
  }

  // --- View state ---
  bool firstRun() const noexcept { return firstRun_; }
  const std::string& invitation() const noexcept { return invitation_.text(); }
  const std::string& endpoint() const noexcept { return endpoint_; }
  const std::string& challengeId() const noexcept { return challengeId_; }
  const std::string& code() const noexcept { return code_; }
  const std::string& label() const noexcept { return label_; }
  bool wantsImport() const noexcept { return wantsImport_; }
  const std::optional<std::filesystem::path>& importURL() const noexcept { return importURL_; }
  bool confirmingImport() const noexcept { return confirmingImport_; }
  bool confirmingFreshStart() const noexcept { return confirmingFreshStart_; }
  bool choseFreshStart() const noexcept { return choseFreshStart_; }
  bool confirmingAbort() const noexcept { return confirmingAbort_; }

  void setInvitation(std::string text);
  void setEndpoint(std::string text);
  void setChallengeId(std::string text);
  void setCode(std::string text);
  void setLabel(std::string text);
  // The legacy link of the sign-in and pairing pages.
  void toggleWantsImport();
  // The dialogs set these as they open and close.
  void setConfirmingImport(bool value);
  void setConfirmingFreshStart(bool value);
  void setConfirmingAbort(bool value);

  // --- The invitation ---
  // The pasted text's invitation, read once per change of the text.
  const std::optional<PairingInvitation>& parsedInvitation() const noexcept { return invitation_.invitation(); }
  // "这不是有效的邀请" shows under the field.
  bool invitationInvalid() const noexcept { return invitation_.invalid(); }
  // "将连接到 %@" with the invitation's host, localized; none without an invitation.
  std::optional<std::string> targetLine() const;
  // The store's refusal of the last request, localized.
  std::optional<std::string> rejectionLine() const;

  // --- Derived conditions ---
  bool showsLegacyChoice() const;
  bool startsEmpty() const;
  bool pairingBusy() const;
  bool canPair() const;

  // --- First run ---
  NativeConnectPage firstRunPage() const;
  // The character's line for the store's error, on every first-run page.
  std::optional<std::string> errorLine() const;
  // The sign-in page's legacy link toggles `wantsImport`: offered only
  // where an old profile can be read but none was found by itself.
  bool offersImportRequest() const;

  // The pairing page.
  static std::vector<std::string> pairingSpeech();
  bool showsApproval() const;
  bool requestEnabled() const;
  bool requestShowsProgress() const { return pairingBusy(); }
  // "检查配对结果" and "取消，重新开始".
  bool approvalButtonsEnabled() const { return !pairingBusy(); }
  bool showsLegacyLink() const;
  bool legacyLinkEnabled() const { return !pairingBusy(); }

  // The profile step.
  NativeFirstRunPose profilePose() const;
  std::vector<std::string> profileSpeech() const;
  bool profileBusy() const;
  NativeProfileStepActions profileActions() const;
  bool freshStartEnabled() const;
  bool freshStartShowsProgress() const;
  // The two import buttons.
  bool importEnabled() const;
  bool importShowsProgress() const;
  // "查询并继续迁移" and "请求中止迁移".
  bool resumeEnabled() const;

  // The pending import, on the profile step's card and the connection page.
  bool showsPendingImport() const;
  // The store's notice verbatim, else the default line, localized.
  std::string pendingImportLine() const;
  std::string pendingMigrationId() const;

  // --- Connection page ---
  NativeConnectionSection section() const;
  // The loading row under any section while an import runs.
  std::optional<std::string> loadingLine() const;
  bool pageRequestEnabled() const;

  // --- Lifecycle ---
  // The page came on screen: the automatic empty profile and the pairing
  // poll start following the store.
  void appear();
  // The page left: the poll stops; tasks already started run on.
  void disappear();

  // --- Actions (each starts a task and returns) ---
  // "连接服务器", "检查配对结果" and the pairing page's retry.
  void pressContinue();
  void pressCancelPairing();
  // The import buttons.
  void pressImport();
  // The profile step's retry.
  void pressRetryImport();
  // The frame's retry of the current first-run page.
  void pressRetry();
  void pressResume();
  // The dialogs' buttons; each dialog closes.
  void confirmImport();
  void confirmFreshStart();
  void confirmAbort();

  // --- The asynchronous actions (each is made for this page and does
  // nothing once it has gone) ---
  Task<void> continuePairing();
  Task<void> pollPairing(std::optional<std::string> requestId);
  Task<void> chooseImport();
  Task<void> retryImport();

 private:
  NativeConnectionReading reading() const { return store_.connectionReading(); }
  bool showsLegacyChoice(const NativeConnectionReading& r) const;
  bool startsEmpty(const NativeConnectionReading& r) const;
  bool pairingBusy(const NativeConnectionReading& r) const;
  NativeConnectPage firstRunPage(const NativeConnectionReading& r) const;
  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit();
    scheduleFollow();
  }
  void setFlag(bool NativeBackendConnectionModel::*flag, bool value);
  void start(Task<void> task);
  // Runs after every change of the store or the view, once the change is made.
  void scheduleFollow();
  void follow();
  void startEmptyProfile();
  Task<void> continuePairing(LivenessToken alive);
  Task<void> chooseImport(LivenessToken alive);
  Task<void> retryImport(LivenessToken alive);
  // Holds no reference to the page: it may outlive it by a step.
  static Task<void> pollPairing(NativeConnectionStore& store, Executor& main, std::optional<std::string> requestId);

  NativeConnectionStore& store_;
  Executor& main_;
  const bool firstRun_;
  mutable WillChangeSignal willChange_;

  NativeBackendInvitationField invitation_;
  std::string endpoint_;
  std::string challengeId_;
  std::string code_;
  std::string label_;
  bool wantsImport_ = false;
  std::optional<std::filesystem::path> importURL_;
  bool confirmingImport_ = false;
  bool confirmingFreshStart_ = false;
  bool choseFreshStart_ = false;
  bool confirmingAbort_ = false;

  bool visible_ = false;
  bool followPosted_ = false;
  bool startsEmptySeen_ = false;
  // The request id the running poll follows; the poll runs while set.
  std::optional<std::optional<std::string>> pollKey_;
  std::optional<TaskHandle<void>> poll_;
  ObserverSubscription storeSubscription_;
  Liveness liveness_;
};

}  // namespace kw
