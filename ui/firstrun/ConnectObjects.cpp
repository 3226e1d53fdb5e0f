#include "ui/firstrun/ConnectObjects.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/firstrun/NativeBackendConnectionModel.h"
#include "app/firstrun/NativeFirstRunPose.h"
#include "store/NativeConnectionStore.h"
#include "support/async/Executor.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "ui/firstrun/SignInObjects.h"

namespace kw {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }
QString qt(const std::optional<std::string>& text) { return text ? qt(*text) : QString(); }

QStringList qtList(const std::vector<std::string>& texts) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(texts.size()));
  for (const std::string& text : texts) list.append(qt(text));
  return list;
}

}  // namespace

// --- Host ---

QmlConnectHost::QmlConnectHost(NativeConnectionStore& store, Executor& main, std::string deviceLabel, QObject* parent)
    : QObject(parent), store_(store), main_(main), deviceLabel_(std::move(deviceLabel)) {
  storeSubscription_ = store_.onConnectionWillChange([this] { scheduleChanged(); });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { scheduleChanged(); });
}

QmlConnectHost::~QmlConnectHost() = default;

QString QmlConnectHost::language() const { return qt(NativeLanguage::shared().identifier()); }

QString QmlConnectHost::text(const QString& key) const { return qt(L(key.toStdString())); }

void QmlConnectHost::scheduleChanged() {
  // The store's signal comes before the change: announce it once the
  // change is made, once for a burst of changes.
  if (posted_) return;
  posted_ = true;
  main_.post([this, alive = liveness_.token()] {
    if (!alive) return;
    posted_ = false;
    Q_EMIT changed();
  });
}

// --- The connect step and the connection page ---

NativeBackendConnectionState::NativeBackendConnectionState(QObject* parent) : QObject(parent) {}

NativeBackendConnectionState::~NativeBackendConnectionState() {
  QObject::disconnect(hostChanged_);
  if (model_) model_->disappear();
}

QObject* NativeBackendConnectionState::host() const { return host_; }

void NativeBackendConnectionState::setHost(QObject* host) {
  auto* typed = qobject_cast<QmlConnectHost*>(host);
  if (typed == host_ || model_) return;
  QObject::disconnect(hostChanged_);
  host_ = typed;
  if (host_) hostChanged_ = connect(host_, &QmlConnectHost::changed, this, &NativeBackendConnectionState::changed);
  start();
  Q_EMIT changed();
}

void NativeBackendConnectionState::componentComplete() {
  complete_ = true;
  start();
}

void NativeBackendConnectionState::start() {
  if (!complete_ || !host_ || model_) return;
  model_ = std::make_unique<NativeBackendConnectionModel>(host_->store(), host_->executor(), firstRun_,
                                                          host_->deviceLabel());
  modelSubscription_ = model_->onWillChange([this] { scheduleChanged(); });
  signIn_ = new NativeOfficialSignInState(host_->store(), host_->executor(), firstRun_, this);
  model_->appear();
  syncSignIn();
  Q_EMIT changed();
}

void NativeBackendConnectionState::syncSignIn() {
  if (!signIn_ || !model_) return;
  std::function<void()> request;
  if (model_->offersImportRequest()) request = [this, alive = liveness_.token()] {
    if (alive) toggleWantsImport();
  };
  signIn_->setImportLink(model_->wantsImport(), std::move(request));
}

QObject* NativeBackendConnectionState::signIn() const { return signIn_; }

void NativeBackendConnectionState::scheduleChanged() {
  // The model's signal, too, comes before its change.
  if (posted_ || !host_) return;
  posted_ = true;
  host_->executor().post([this, alive = liveness_.token()] {
    if (!alive) return;
    posted_ = false;
    syncSignIn();
    Q_EMIT changed();
  });
}

QString NativeBackendConnectionState::invitation() const { return model_ ? qt(model_->invitation()) : QString(); }
QString NativeBackendConnectionState::endpoint() const { return model_ ? qt(model_->endpoint()) : QString(); }
QString NativeBackendConnectionState::challengeId() const { return model_ ? qt(model_->challengeId()) : QString(); }
QString NativeBackendConnectionState::code() const { return model_ ? qt(model_->code()) : QString(); }
QString NativeBackendConnectionState::label() const { return model_ ? qt(model_->label()) : QString(); }
bool NativeBackendConnectionState::wantsImport() const { return model_ && model_->wantsImport(); }
bool NativeBackendConnectionState::confirmingImport() const { return model_ && model_->confirmingImport(); }
bool NativeBackendConnectionState::confirmingFreshStart() const { return model_ && model_->confirmingFreshStart(); }
bool NativeBackendConnectionState::confirmingAbort() const { return model_ && model_->confirmingAbort(); }
bool NativeBackendConnectionState::invitationInvalid() const { return model_ && model_->invitationInvalid(); }
QString NativeBackendConnectionState::targetLine() const { return model_ ? qt(model_->targetLine()) : QString(); }
QString NativeBackendConnectionState::rejectionLine() const { return model_ ? qt(model_->rejectionLine()) : QString(); }
bool NativeBackendConnectionState::canPair() const { return model_ && model_->canPair(); }
// Until the model exists nothing may be pressed.
bool NativeBackendConnectionState::pairingBusy() const { return !model_ || model_->pairingBusy(); }

QString NativeBackendConnectionState::page() const {
  if (!model_) return QStringLiteral("pairing");
  switch (model_->firstRunPage()) {
    case NativeConnectPage::profile:
      return QStringLiteral("profile");
    case NativeConnectPage::officialSignIn:
      return QStringLiteral("officialSignIn");
    case NativeConnectPage::pairing:
      break;
  }
  return QStringLiteral("pairing");
}

bool NativeBackendConnectionState::hasError() const { return model_ && model_->errorLine().has_value(); }
QString NativeBackendConnectionState::errorLine() const { return model_ ? qt(model_->errorLine()) : QString(); }
bool NativeBackendConnectionState::offersImportRequest() const { return model_ && model_->offersImportRequest(); }
QStringList NativeBackendConnectionState::pairingSpeech() const {
  return qtList(NativeBackendConnectionModel::pairingSpeech());
}
bool NativeBackendConnectionState::showsApproval() const { return model_ && model_->showsApproval(); }
bool NativeBackendConnectionState::requestEnabled() const { return model_ && model_->requestEnabled(); }
bool NativeBackendConnectionState::requestShowsProgress() const { return model_ && model_->requestShowsProgress(); }
bool NativeBackendConnectionState::approvalButtonsEnabled() const {
  return model_ && model_->approvalButtonsEnabled();
}
bool NativeBackendConnectionState::showsLegacyLink() const { return model_ && model_->showsLegacyLink(); }
bool NativeBackendConnectionState::legacyLinkEnabled() const { return model_ && model_->legacyLinkEnabled(); }

QString NativeBackendConnectionState::profilePose() const {
  if (!model_) return QStringLiteral("account");
  return qt(std::string(NativeFirstRunPoses::rawValue(model_->profilePose())));
}

QStringList NativeBackendConnectionState::profileSpeech() const {
  return model_ ? qtList(model_->profileSpeech()) : QStringList();
}
bool NativeBackendConnectionState::profileBusy() const { return !model_ || model_->profileBusy(); }

QString NativeBackendConnectionState::profileActions() const {
  if (!model_) return QStringLiteral("importButton");
  switch (model_->profileActions()) {
    case NativeProfileStepActions::resumeAndAbort:
      return QStringLiteral("resumeAndAbort");
    case NativeProfileStepActions::legacyChoice:
      return QStringLiteral("legacyChoice");
    case NativeProfileStepActions::importButton:
      break;
  }
  return QStringLiteral("importButton");
}

bool NativeBackendConnectionState::freshStartEnabled() const { return model_ && model_->freshStartEnabled(); }
bool NativeBackendConnectionState::freshStartShowsProgress() const {
  return model_ && model_->freshStartShowsProgress();
}
bool NativeBackendConnectionState::importEnabled() const { return model_ && model_->importEnabled(); }
bool NativeBackendConnectionState::importShowsProgress() const { return model_ && model_->importShowsProgress(); }
bool NativeBackendConnectionState::resumeEnabled() const { return model_ && model_->resumeEnabled(); }
bool NativeBackendConnectionState::showsPendingImport() const { return model_ && model_->showsPendingImport(); }
QString NativeBackendConnectionState::pendingImportLine() const {
  return model_ ? qt(model_->pendingImportLine()) : QString();
}
QString NativeBackendConnectionState::pendingMigrationId() const {
  return model_ ? qt(model_->pendingMigrationId()) : QString();
}

QString NativeBackendConnectionState::section() const {
  if (!model_) return QStringLiteral("restoring");
  switch (model_->section()) {
    case NativeConnectionSection::restoring:
      return QStringLiteral("restoring");
    case NativeConnectionSection::keychain:
      return QStringLiteral("keychain");
    case NativeConnectionSection::migration:
      return QStringLiteral("migration");
    case NativeConnectionSection::officialSignIn:
      return QStringLiteral("officialSignIn");
    case NativeConnectionSection::selfHosted:
      break;
  }
  return QStringLiteral("selfHosted");
}

QString NativeBackendConnectionState::loadingLine() const { return model_ ? qt(model_->loadingLine()) : QString(); }
bool NativeBackendConnectionState::pageRequestEnabled() const { return model_ && model_->pageRequestEnabled(); }

void NativeBackendConnectionState::setInvitation(const QString& text) {
  if (model_) model_->setInvitation(text.toStdString());
}
void NativeBackendConnectionState::setEndpoint(const QString& text) {
  if (model_) model_->setEndpoint(text.toStdString());
}
void NativeBackendConnectionState::setChallengeId(const QString& text) {
  if (model_) model_->setChallengeId(text.toStdString());
}
void NativeBackendConnectionState::setCode(const QString& text) {
  if (model_) model_->setCode(text.toStdString());
}
void NativeBackendConnectionState::setLabel(const QString& text) {
  if (model_) model_->setLabel(text.toStdString());
}
void NativeBackendConnectionState::toggleWantsImport() {
  if (model_) model_->toggleWantsImport();
}
void NativeBackendConnectionState::setConfirmingImport(bool value) {
  if (model_) model_->setConfirmingImport(value);
}
void NativeBackendConnectionState::setConfirmingFreshStart(bool value) {
  if (model_) model_->setConfirmingFreshStart(value);
}
void NativeBackendConnectionState::setConfirmingAbort(bool value) {
  if (model_) model_->setConfirmingAbort(value);
}
void NativeBackendConnectionState::pressContinue() {
  if (model_) model_->pressContinue();
}
void NativeBackendConnectionState::pressCancelPairing() {
  if (model_) model_->pressCancelPairing();
}
void NativeBackendConnectionState::pressImport() {
  if (model_) model_->pressImport();
}
void NativeBackendConnectionState::pressRetry() {
  if (model_) model_->pressRetry();
}
void NativeBackendConnectionState::pressResume() {
  if (model_) model_->pressResume();
}
void NativeBackendConnectionState::confirmImport() {
  if (model_) model_->confirmImport();
}
void NativeBackendConnectionState::confirmFreshStart() {
  if (model_) model_->confirmFreshStart();
}
void NativeBackendConnectionState::confirmAbort() {
  if (model_) model_->confirmAbort();
}

}  // namespace kw
