#include "ui/firstrun/SignInObjects.h"

#include <string>
#include <utility>
#include <vector>

#include "app/firstrun/NativeOfficialSignInModel.h"
#include "store/NativeConnectionStore.h"
#include "support/async/Executor.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"

namespace kw {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

NativeOfficialSignInState::NativeOfficialSignInState(NativeConnectionStore& store, Executor& main, bool firstRun,
                                                     QObject* parent)
    : QObject(parent), main_(main), model_(std::make_unique<NativeOfficialSignInModel>(store, main, firstRun)) {
  storeSubscription_ = store.onConnectionWillChange([this] { scheduleChanged(); });
  modelSubscription_ = model_->onWillChange([this] { scheduleChanged(); });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { scheduleChanged(); });
}

NativeOfficialSignInState::~NativeOfficialSignInState() { model_->disappear(); }

void NativeOfficialSignInState::setImportLink(bool wantsImport, std::function<void()> requestImport) {
  requestImport_ = requestImport;
  model_->setImportLink(wantsImport, std::move(requestImport));
}

bool NativeOfficialSignInState::firstRun() const { return model_->firstRun(); }
QString NativeOfficialSignInState::language() const { return qt(NativeLanguage::shared().identifier()); }
bool NativeOfficialSignInState::steamForm() const { return model_->steamForm(); }
bool NativeOfficialSignInState::signedIn() const { return model_->signedIn(); }
bool NativeOfficialSignInState::busy() const { return model_->busy(); }
QString NativeOfficialSignInState::title() const { return qt(model_->title()); }
QString NativeOfficialSignInState::email() const { return qt(model_->email()); }
QString NativeOfficialSignInState::otp() const { return qt(model_->otp()); }
bool NativeOfficialSignInState::showsCode() const { return model_->showsCode(); }

QStringList NativeOfficialSignInState::speech() const {
  QStringList lines;
  for (const std::string& line : NativeOfficialSignInModel::speech()) lines.append(qt(line));
  return lines;
}

bool NativeOfficialSignInState::hasCard() const { return model_->hasCard(); }
bool NativeOfficialSignInState::hasError() const { return model_->errorLine().has_value(); }
QString NativeOfficialSignInState::errorLine() const { return qt(model_->errorLine().value_or(std::string())); }
bool NativeOfficialSignInState::primaryEnabled() const { return model_->primaryEnabled(); }
bool NativeOfficialSignInState::primaryShowsProgress() const { return model_->primaryShowsProgress(); }
bool NativeOfficialSignInState::showsLegacyLink() const { return model_->showsLegacyLink(); }
bool NativeOfficialSignInState::wantsImport() const { return model_->wantsImport(); }
QString NativeOfficialSignInState::signedInText() const { return qt(model_->signedInText()); }
bool NativeOfficialSignInState::connectEnabled() const { return model_->connectEnabled(); }
bool NativeOfficialSignInState::plainButtonEnabled() const { return model_->plainButtonEnabled(); }
bool NativeOfficialSignInState::plainButtonProminent() const { return model_->plainButtonProminent(); }

QString NativeOfficialSignInState::text(const QString& key) const { return qt(L(key.toStdString())); }

void NativeOfficialSignInState::setEmail(const QString& typed) { model_->setEmail(typed.toStdString()); }
void NativeOfficialSignInState::setOtp(const QString& typed) { model_->setOtp(typed.toStdString()); }
void NativeOfficialSignInState::appear() { model_->appear(); }
void NativeOfficialSignInState::disappear() { model_->disappear(); }
void NativeOfficialSignInState::pressSubmit() { model_->pressSubmit(); }
void NativeOfficialSignInState::pressConnect() { model_->pressConnect(); }

void NativeOfficialSignInState::requestImport() {
  // The link is disabled while the card is busy; a key press may still
  // arrive in that state.
  if (requestImport_ && !model_->busy()) requestImport_();
}

void NativeOfficialSignInState::scheduleChanged() {
  // Both signals come before their change: announce it once the change is
  // made, once for a burst of changes.
  if (posted_) return;
  posted_ = true;
  main_.post([this, alive = liveness_.token()] {
    if (!alive) return;
    posted_ = false;
    Q_EMIT changed();
  });
}

}  // namespace kw
