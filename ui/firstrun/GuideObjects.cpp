#include "ui/firstrun/GuideObjects.h"

#include <string>
#include <utility>
#include <vector>

#include "app/firstrun/NativeAISharingConsentModel.h"
#include "app/firstrun/NativeOptionalCapabilitiesModel.h"
#include "app/firstrun/NativePermissionRecoveryModel.h"
#include "support/async/Executor.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"

namespace kw {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

QString currentLanguage() { return qt(NativeLanguage::shared().identifier()); }

}  // namespace

void GuideChangeRelay::schedule() {
  if (posted_) return;
  posted_ = true;
  main_.post([this, alive = liveness_.token()] {
    if (!alive) return;
    posted_ = false;
    changed_();
  });
}

// --- Permission guide ---

NativePermissionRecoveryState::NativePermissionRecoveryState(NativePermissionGuideStore& store, Executor& main,
                                                             NativePermissionGuideKind kind, bool resumeRecording,
                                                             std::function<void()> onClose, QObject* parent)
    : QObject(parent),
      model_(std::make_unique<NativePermissionRecoveryModel>(store, main, kind, resumeRecording, std::move(onClose))),
      relay_(main, [this] { Q_EMIT changed(); }) {
  modelSubscription_ = model_->onWillChange([this] { relay_.schedule(); });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { relay_.schedule(); });
}

NativePermissionRecoveryState::~NativePermissionRecoveryState() = default;

QString NativePermissionRecoveryState::language() const { return currentLanguage(); }
QString NativePermissionRecoveryState::kind() const {
  return qt(std::string(NativePermissionGuideKinds::rawValue(model_->kind())));
}
bool NativePermissionRecoveryState::microphone() const {
  return model_->kind() == NativePermissionGuideKind::microphone;
}
QString NativePermissionRecoveryState::title() const { return qt(model_->title()); }
QString NativePermissionRecoveryState::description() const { return qt(model_->description()); }
QStringList NativePermissionRecoveryState::steps() const {
  QStringList lines;
  for (const std::string& line : model_->steps()) lines.append(qt(line));
  return lines;
}
bool NativePermissionRecoveryState::checking() const { return model_->checking(); }
bool NativePermissionRecoveryState::verified() const { return model_->verified(); }
bool NativePermissionRecoveryState::showsRequest() const { return model_->showsRequest(); }
bool NativePermissionRecoveryState::actionsEnabled() const { return model_->actionsEnabled(); }
QString NativePermissionRecoveryState::status() const { return qt(model_->status()); }
QString NativePermissionRecoveryState::closeLabel() const { return qt(model_->closeLabel()); }

QString NativePermissionRecoveryState::text(const QString& key) const { return qt(L(key.toStdString())); }
void NativePermissionRecoveryState::appear() { model_->appear(); }
void NativePermissionRecoveryState::recheck() { model_->pressRecheck(); }
void NativePermissionRecoveryState::request() { model_->pressRequest(); }
void NativePermissionRecoveryState::openSettings() { model_->pressOpenSettings(); }
void NativePermissionRecoveryState::close() { model_->pressClose(); }

// --- Optional capabilities ---

NativeOptionalCapabilitiesState::NativeOptionalCapabilitiesState(NativeCapabilitiesStore& store, Executor& main,
                                                                 std::function<void()> onNavigate, QObject* parent)
    : QObject(parent),
      model_(std::make_unique<NativeOptionalCapabilitiesModel>(store, std::move(onNavigate))),
      relay_(main, [this] { Q_EMIT changed(); }) {
  storeSubscription_ = store.onCapabilitiesWillChange([this] { relay_.schedule(); });
  modelSubscription_ = model_->onWillChange([this] { relay_.schedule(); });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { relay_.schedule(); });
}

NativeOptionalCapabilitiesState::~NativeOptionalCapabilitiesState() = default;

QString NativeOptionalCapabilitiesState::language() const { return currentLanguage(); }

QVariantList NativeOptionalCapabilitiesState::rows() const {
  QVariantList rows;
  for (const NativeCapabilityRow& row : model_->rows()) {
    rows.append(QVariantMap{{QStringLiteral("id"), qt(row.id)},
                            {QStringLiteral("title"), qt(row.title)},
                            {QStringLiteral("summary"), qt(row.summary)},
                            {QStringLiteral("state"), qt(row.state)},
                            {QStringLiteral("divider"), row.divider}});
  }
  return rows;
}

bool NativeOptionalCapabilitiesState::showsDetail() const { return model_->detailCapability().has_value(); }

QVariantMap NativeOptionalCapabilitiesState::detail() const {
  const std::optional<OptionalCapability> item = model_->detailCapability();
  if (!item) return {};
  return {{QStringLiteral("id"), qt(item->id)},
          {QStringLiteral("title"), qt(L(item->title))},
          {QStringLiteral("example"), qt(L(item->example))},
          {QStringLiteral("does"), qt(L(item->does))},
          {QStringLiteral("sees"), qt(L(item->sees))},
          {QStringLiteral("off"), qt(L(item->off))},
          {QStringLiteral("showsEnable"), NativeOptionalCapabilitiesModel::showsEnable(*item)}};
}

QString NativeOptionalCapabilitiesState::text(const QString& key) const { return qt(L(key.toStdString())); }
void NativeOptionalCapabilitiesState::showDetail(const QString& id) { model_->showDetail(id.toStdString()); }
void NativeOptionalCapabilitiesState::back() { model_->showDetail(std::nullopt); }
void NativeOptionalCapabilitiesState::pressRow(const QString& id) { model_->pressRow(id.toStdString()); }
void NativeOptionalCapabilitiesState::pressEnable(const QString& id) { model_->pressEnable(id.toStdString()); }

// --- AI sharing ---

NativeAISharingConsentState::NativeAISharingConsentState(NativeAISharingConsentStore& store, Executor& main,
                                                         QObject* parent)
    : QObject(parent),
      model_(std::make_unique<NativeAISharingConsentModel>(store, main)),
      relay_(main, [this] { Q_EMIT changed(); }) {
  storeSubscription_ = store.onAISharingWillChange([this] { relay_.schedule(); });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { relay_.schedule(); });
}

NativeAISharingConsentState::~NativeAISharingConsentState() = default;

QString NativeAISharingConsentState::language() const { return currentLanguage(); }
bool NativeAISharingConsentState::given() const { return model_->consentGiven(); }
QString NativeAISharingConsentState::state() const { return qt(model_->state()); }
bool NativeAISharingConsentState::showsExplanation() const { return model_->showsExplanation(); }
bool NativeAISharingConsentState::showsRoutes() const { return model_->showsRoutes(); }

QVariantList NativeAISharingConsentState::routes() const {
  QVariantList rows;
  for (const NativeModelRouteRow& row : model_->routes()) {
    rows.append(QVariantMap{{QStringLiteral("task"), qt(row.task)},
                            {QStringLiteral("title"), qt(row.title)},
                            {QStringLiteral("summary"), qt(row.summary)}});
  }
  return rows;
}

bool NativeAISharingConsentState::showsPrivacyLink() const { return model_->showsPrivacyLink(); }
QString NativeAISharingConsentState::privacyPolicyURL() const { return qt(model_->privacyPolicyURL()); }
QString NativeAISharingConsentState::buttonTitle() const { return qt(model_->buttonTitle()); }
bool NativeAISharingConsentState::buttonEnabled() const { return model_->buttonEnabled(); }
QString NativeAISharingConsentState::text(const QString& key) const { return qt(L(key.toStdString())); }
void NativeAISharingConsentState::appear() { model_->appear(); }
void NativeAISharingConsentState::press() { model_->pressButton(); }

}  // namespace kw
