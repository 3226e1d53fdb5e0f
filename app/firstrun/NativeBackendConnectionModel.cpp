#include "app/firstrun/NativeBackendConnectionModel.h"

#include <utility>

#include "store/NativeOnboardingPresentation.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

bool isKeychainFailure(const std::optional<std::string>& code) {
  return code && (*code == "vault_timeout" || *code == "vault_access_failed");
}

}  // namespace

NativeBackendConnectionModel::NativeBackendConnectionModel(NativeConnectionStore& store, Executor& main,
                                                           bool firstRun, std::string label)
    : store_(store), main_(main), firstRun_(firstRun), label_(std::move(label)) {
  storeSubscription_ = store_.onConnectionWillChange([this] { scheduleFollow(); });
}

NativeBackendConnectionModel::~NativeBackendConnectionModel() {
  if (poll_) poll_->cancel();
}

// --- View state ---

void NativeBackendConnectionModel::setInvitation(std::string text) {
  if (text == invitation_.text()) return;
  change([&] { invitation_.setText(std::move(text)); });
}

void NativeBackendConnectionModel::setEndpoint(std::string text) {
  if (text != endpoint_) change([&] { endpoint_ = std::move(text); });
}

void NativeBackendConnectionModel::setChallengeId(std::string text) {
  if (text != challengeId_) change([&] { challengeId_ = std::move(text); });
}

void NativeBackendConnectionModel::setCode(std::string text) {
  if (text != code_) change([&] { code_ = std::move(text); });
}

void NativeBackendConnectionModel::setLabel(std::string text) {
  if (text != label_) change([&] { label_ = std::move(text); });
}

void NativeBackendConnectionModel::toggleWantsImport() {
  change([&] { wantsImport_ = !wantsImport_; });
}

void NativeBackendConnectionModel::setFlag(bool NativeBackendConnectionModel::*flag, bool value) {
  if (this->*flag != value) change([&] { this->*flag = value; });
}

void NativeBackendConnectionModel::setConfirmingImport(bool value) {
  setFlag(&NativeBackendConnectionModel::confirmingImport_, value);
}

void NativeBackendConnectionModel::setConfirmingFreshStart(bool value) {
  setFlag(&NativeBackendConnectionModel::confirmingFreshStart_, value);
}

void NativeBackendConnectionModel::setConfirmingAbort(bool value) {
  setFlag(&NativeBackendConnectionModel::confirmingAbort_, value);
}

// --- The invitation ---

std::optional<std::string> NativeBackendConnectionModel::targetLine() const {
  const std::optional<PairingInvitation>& parsed = invitation_.invitation();
  if (!parsed) return std::nullopt;
  return L("将连接到 %@", {nativeBackendInvitationHost(*parsed)});
}

std::optional<std::string> NativeBackendConnectionModel::rejectionLine() const {
  const std::optional<std::string> rejection = reading().lastPairingRejection;
  if (!rejection) return std::nullopt;
  return L(*rejection);
}

// --- Derived conditions ---

bool NativeBackendConnectionModel::showsLegacyChoice(const NativeConnectionReading& r) const {
  return r.inactiveProfile && r.emptyProfileCreation && r.hasLegacyProfile;
}

bool NativeBackendConnectionModel::startsEmpty(const NativeConnectionReading& r) const {
  return firstRun_ && r.inactiveProfile && r.emptyProfileCreation && !showsLegacyChoice(r) && !wantsImport_;
}

bool NativeBackendConnectionModel::pairingBusy(const NativeConnectionReading& r) const {
  return r.connectionBusy || r.starting || (startsEmpty(r) && !r.error);
}

bool NativeBackendConnectionModel::showsLegacyChoice() const { return showsLegacyChoice(reading()); }
bool NativeBackendConnectionModel::startsEmpty() const { return startsEmpty(reading()); }
bool NativeBackendConnectionModel::pairingBusy() const { return pairingBusy(reading()); }

bool NativeBackendConnectionModel::canPair() const {
  // Typed text counts as it stands: a field of spaces is filled in.
  if (label_.empty()) return false;
  return invitation_.invitation() || (!endpoint_.empty() && !challengeId_.empty() && !code_.empty());
}

// --- First run ---

NativeConnectPage NativeBackendConnectionModel::firstRunPage(const NativeConnectionReading& r) const {
  if (r.pendingProfileImport || (r.inactiveProfile && !startsEmpty(r)) || r.profileImporting) {
    return NativeConnectPage::profile;
  }
  if (r.officialEndpoint && r.officialIntegration) return NativeConnectPage::officialSignIn;
  return NativeConnectPage::pairing;
}

NativeConnectPage NativeBackendConnectionModel::firstRunPage() const { return firstRunPage(reading()); }

std::optional<std::string> NativeBackendConnectionModel::errorLine() const {
  const std::optional<std::string> error = reading().error;
  if (!error) return std::nullopt;
  return NativeOnboardingPresentation::failureMessage(*error);
}

bool NativeBackendConnectionModel::offersImportRequest() const {
  const NativeConnectionReading r = reading();
  return r.legacyProfileKeys && !r.hasLegacyProfile;
}

std::vector<std::string> NativeBackendConnectionModel::pairingSpeech() { return {L("先把我接到你的服务器上吧。")}; }

bool NativeBackendConnectionModel::showsApproval() const { return reading().pendingPairingID.has_value(); }

bool NativeBackendConnectionModel::requestEnabled() const {
  const NativeConnectionReading r = reading();
  return !pairingBusy(r) && (canPair() || startsEmpty(r));
}

bool NativeBackendConnectionModel::showsLegacyLink() const {
  const NativeConnectionReading r = reading();
  return r.legacyProfileKeys && !r.hasLegacyProfile && !startsEmpty(r);
}

NativeFirstRunPose NativeBackendConnectionModel::profilePose() const {
  return showsLegacyChoice() ? NativeFirstRunPose::settle : NativeFirstRunPose::account;
}

std::vector<std::string> NativeBackendConnectionModel::profileSpeech() const {
  if (showsLegacyChoice()) return {L("你是第一次见我，还是带着以前的我？")};
  return {L("把以前的资料带给我吧。")};
}

bool NativeBackendConnectionModel::profileBusy() const {
  const NativeConnectionReading r = reading();
  return r.connectionBusy || r.starting;
}

NativeProfileStepActions NativeBackendConnectionModel::profileActions() const {
  const NativeConnectionReading r = reading();
  if (r.pendingProfileImport) return NativeProfileStepActions::resumeAndAbort;
  if (showsLegacyChoice(r)) return NativeProfileStepActions::legacyChoice;
  return NativeProfileStepActions::importButton;
}

bool NativeBackendConnectionModel::freshStartEnabled() const { return !profileBusy(); }

bool NativeBackendConnectionModel::freshStartShowsProgress() const {
  return choseFreshStart_ && reading().connectionBusy;
}

bool NativeBackendConnectionModel::importEnabled() const {
  const NativeConnectionReading r = reading();
  return r.legacyProfileKeys && !r.connectionBusy && !r.starting;
}

bool NativeBackendConnectionModel::importShowsProgress() const { return reading().profileImporting; }

bool NativeBackendConnectionModel::resumeEnabled() const { return !reading().connectionBusy; }

bool NativeBackendConnectionModel::showsPendingImport() const { return reading().pendingProfileImport.has_value(); }

std::string NativeBackendConnectionModel::pendingImportLine() const {
  const std::optional<std::string> notice = reading().profileImportNotice;
  // The store's notice is already in the interface language.
  if (notice) return *notice;
  return L("迁移结果待确认，请查询进度。");
}

std::string NativeBackendConnectionModel::pendingMigrationId() const {
  const std::optional<JSONValue> pending = reading().pendingProfileImport;
  if (!pending) return {};
  return pending->text("migrationId", "");
}

// --- Connection page ---

NativeConnectionSection NativeBackendConnectionModel::section() const {
  const NativeConnectionReading r = reading();
  if (r.starting) return NativeConnectionSection::restoring;
  if (isKeychainFailure(r.connectionFailureCode)) return NativeConnectionSection::keychain;
  if (r.pendingProfileImport) return NativeConnectionSection::migration;
  if (r.officialEndpoint && r.officialIntegration) return NativeConnectionSection::officialSignIn;
  return NativeConnectionSection::selfHosted;
}

std::optional<std::string> NativeBackendConnectionModel::loadingLine() const {
  const NativeConnectionReading r = reading();
  if (!r.profileImporting) return std::nullopt;
  return L(r.zipProfileImport ? "正在打包并导入档案副本…" : "正在校验并迁入完整资料…");
}

bool NativeBackendConnectionModel::pageRequestEnabled() const { return canPair() && !pairingBusy(); }

// --- Lifecycle ---

void NativeBackendConnectionModel::appear() {
  if (visible_) return;
  visible_ = true;
  startsEmptySeen_ = startsEmpty();
  // The automatic empty profile also counts the value the page opens with.
  if (startsEmptySeen_) startEmptyProfile();
  follow();
}

void NativeBackendConnectionModel::disappear() {
  visible_ = false;
  if (poll_) poll_->cancel();
  poll_.reset();
  pollKey_.reset();
}

void NativeBackendConnectionModel::scheduleFollow() {
  // The store's signal comes before its change: read it once it is made.
  if (followPosted_ || !visible_) return;
  followPosted_ = true;
  main_.post([this, alive = liveness_.token()] {
    if (!alive) return;
    followPosted_ = false;
    follow();
  });
}

void NativeBackendConnectionModel::follow() {
  if (!visible_) return;
  const NativeConnectionReading r = reading();
  const bool empty = startsEmpty(r);
  if (empty && !startsEmptySeen_) {
    startsEmptySeen_ = true;
    startEmptyProfile();
  }
  startsEmptySeen_ = empty;

  // The pairing page keeps one poll for the pending request it shows; a
  // new id replaces the loop, leaving the page ends it.
  if (firstRun_ && firstRunPage(r) == NativeConnectPage::pairing) {
    if (!pollKey_ || *pollKey_ != r.pendingPairingID) {
      if (poll_) poll_->cancel();
      pollKey_ = r.pendingPairingID;
      poll_ = spawn(main_, pollPairing(r.pendingPairingID));
    }
  } else if (pollKey_) {
    if (poll_) poll_->cancel();
    poll_.reset();
    pollKey_.reset();
  }
}

void NativeBackendConnectionModel::startEmptyProfile() {
  // Never while an error shows: the user's retry repeats it instead.
  if (reading().error) return;
  start([](NativeConnectionStore& store) -> Task<void> {
    auto preparing = store.initializeEmptyBackendProfile();
    co_await preparing;
  }(store_));
}

// --- Actions ---

void NativeBackendConnectionModel::start(Task<void> task) {
  // Unstructured: a store operation runs to its end even when the page
  // goes; what touches the page checks that it is still there.
  (void)spawn(main_, std::move(task));
}

void NativeBackendConnectionModel::pressContinue() { start(continuePairing()); }

void NativeBackendConnectionModel::pressCancelPairing() {
  start([](NativeConnectionStore& store) -> Task<void> {
    auto cancelling = store.cancelBackendPairing();
    co_await cancelling;
  }(store_));
}

void NativeBackendConnectionModel::pressImport() { start(chooseImport()); }

void NativeBackendConnectionModel::pressRetryImport() { start(retryImport()); }

void NativeBackendConnectionModel::pressRetry() {
  if (firstRunPage() == NativeConnectPage::profile) {
    pressRetryImport();
  } else {
    pressContinue();
  }
}

void NativeBackendConnectionModel::pressResume() {
  start([](NativeConnectionStore& store) -> Task<void> {
    auto resuming = store.resumeProfileImport();
    co_await resuming;
  }(store_));
}

void NativeBackendConnectionModel::confirmImport() {
  setConfirmingImport(false);
  if (!importURL_) return;
  start([](NativeConnectionStore& store, std::filesystem::path folder) -> Task<void> {
    auto importing = store.importLegacyProfile(std::move(folder), false);
    co_await importing;
  }(store_, *importURL_));
}

void NativeBackendConnectionModel::confirmFreshStart() {
  setConfirmingFreshStart(false);
  // Kept, so that the profile step's retry repeats the fresh start.
  if (!choseFreshStart_) change([&] { choseFreshStart_ = true; });
  start([](NativeConnectionStore& store) -> Task<void> {
    auto preparing = store.initializeEmptyBackendProfile();
    co_await preparing;
  }(store_));
}

void NativeBackendConnectionModel::confirmAbort() {
  setConfirmingAbort(false);
  start([](NativeConnectionStore& store) -> Task<void> {
    auto aborting = store.abortProfileImport();
    co_await aborting;
  }(store_));
}

// --- The asynchronous actions ---

// Each action is a task that starts later, on the main executor: it first
// checks that the page it was made for is still there.

Task<void> NativeBackendConnectionModel::continuePairing() { return continuePairing(liveness_.token()); }
Task<void> NativeBackendConnectionModel::chooseImport() { return chooseImport(liveness_.token()); }
Task<void> NativeBackendConnectionModel::retryImport() { return retryImport(liveness_.token()); }

Task<void> NativeBackendConnectionModel::pollPairing(std::optional<std::string> requestId) {
  return pollPairing(store_, main_, std::move(requestId));
}

Task<void> NativeBackendConnectionModel::continuePairing(LivenessToken alive) {
  if (!alive) co_return;
  const NativeConnectionReading r = reading();
  if (pairingBusy(r)) co_return;
  if (startsEmpty(r)) {
    auto preparing = store_.initializeEmptyBackendProfile();
    co_await preparing;
    co_return;
  }
  if (r.pendingPairingID) {
    auto completing = store_.completeBackendPairing();
    co_await completing;
    co_return;
  }
  if (!canPair()) co_return;
  // The invitation read when the text last changed, the same one that
  // enabled the button; every value is sent as typed.
  const std::optional<PairingInvitation>& parsed = invitation_.invitation();
  std::string endpoint = parsed ? parsed->endpoint : endpoint_;
  std::string challengeId = parsed ? parsed->challengeId : challengeId_;
  std::string code = parsed ? parsed->code : code_;
  auto requesting = store_.requestBackendPairing(std::move(endpoint), std::move(challengeId), std::move(code), label_);
  co_await requesting;
}

Task<void> NativeBackendConnectionModel::pollPairing(NativeConnectionStore& store, Executor& main,
                                                     std::optional<std::string> requestId) {
  const auto current = [&store, &requestId] { return store.connectionReading().pendingPairingID == requestId; };
  if (!requestId) co_return;
  if (co_await isCancelled()) co_return;
  if (!current()) co_return;
  for (;;) {
    try {
      co_await sleep(pollInterval);
    } catch (const CancellationError&) {
      co_return;
    }
    if (co_await isCancelled()) co_return;
    if (!current()) co_return;
    if (!store.connectionReading().connectionBusy) {
      // Its own task: leaving the page does not cut a completion short.
      TaskHandle<void> completion = spawn(main, [](NativeConnectionStore& s) -> Task<void> {
        auto completing = s.completeBackendPairing();
        co_await completing;
      }(store));
      try {
        co_await completion.join();
      } catch (const CancellationError&) {
        co_return;
      }
      if (co_await isCancelled()) co_return;
    }
    if (!current()) co_return;
  }
}

Task<void> NativeBackendConnectionModel::chooseImport(LivenessToken alive) {
  if (!alive || !reading().legacyProfileKeys) co_return;
  if (choseFreshStart_) change([&] { choseFreshStart_ = false; });
  store_.setError(std::nullopt);
  auto choosing = store_.chooseLegacyProfile();
  std::optional<std::filesystem::path> folder = co_await choosing;
  // The panel may close after the page went away.
  if (!alive || !folder) co_return;
  change([&] {
    importURL_ = std::move(folder);
    confirmingImport_ = true;
  });
}

Task<void> NativeBackendConnectionModel::retryImport(LivenessToken alive) {
  if (!alive) co_return;
  const NativeConnectionReading r = reading();
  if (r.pendingProfileImport) {
    auto resuming = store_.resumeProfileImport();
    co_await resuming;
  } else if (choseFreshStart_) {
    auto preparing = store_.initializeEmptyBackendProfile();
    co_await preparing;
  } else if (!importURL_) {
    auto choosing = chooseImport(alive);
    co_await choosing;
  } else {
    setConfirmingImport(true);
  }
}

}  // namespace kw
