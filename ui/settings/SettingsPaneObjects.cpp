#include "ui/settings/SettingsPaneObjects.h"

#include <QGuiApplication>
#include <QWindow>
#include <QVariantList>
#include <string>

#include "app/settings/NativeAboutModel.h"
#include "app/settings/NativeCaptureTroubleshootingModel.h"
#include "app/settings/NativeDataExportModel.h"
#include "app/settings/NativeGeneralPaneModel.h"
#include "app/settings/NativePermissionsModel.h"
#include "app/settings/NativeSettingsBindings.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "store/navigation/NativeSettingsRow.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "ui/settings/SettingsObjects.h"

namespace kw {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const char* stateName(NativePermissionsModel::State state) {
  switch (state) {
    case NativePermissionsModel::State::granted:
      return "granted";
    case NativePermissionsModel::State::notRequired:
      return "notRequired";
    case NativePermissionsModel::State::missing:
      return "missing";
  }
  return "missing";
}

}  // namespace

// --- Shared ---

QmlSettingsPaneState::QmlSettingsPaneState(QObject* parent) : QObject(parent) {}

QmlSettingsPaneState::~QmlSettingsPaneState() = default;

QObject* QmlSettingsPaneState::host() const { return host_; }

void QmlSettingsPaneState::setHost(QObject* host) {
  auto* typed = qobject_cast<QmlSettingsModel*>(host);
  if (typed == host_ || started_) return;
  host_ = typed;
  Q_EMIT hostChanged();
  tryStart();
}

void QmlSettingsPaneState::componentComplete() {
  complete_ = true;
  tryStart();
}

QmlSettingsModel& QmlSettingsPaneState::settings() const { return *host_; }

NativeSettingsViewModel& QmlSettingsPaneState::model() const { return host_->viewModel(); }

void QmlSettingsPaneState::tryStart() {
  if (!complete_ || !host_ || started_) return;
  started_ = true;
  start();
  modelSubscription_ = model().onChanged([this] {
    followWindow();
    scheduleChanged();
  });
  followWindow();
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { announce(); });
  announce();
}

// What the pane runs while it is seen (its reads, its reactions to the
// application's activation) follows the window's showing and hiding.
void QmlSettingsPaneState::followWindow() {
  const bool shown = model().shown();
  if (shown == onScreen_) return;
  onScreen_ = shown;
  if (shown) {
    appear();
  } else {
    disappear();
  }
}

void QmlSettingsPaneState::scheduleChanged() {
  if (posted_) return;
  posted_ = true;
  // Queued on this object: a post that outlives it is dropped with it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (posted_) announce();
      },
      Qt::QueuedConnection);
}

void QmlSettingsPaneState::announce() {
  posted_ = false;
  QVariantMap next = build();
  if (next == view_) return;
  view_ = std::move(next);
  Q_EMIT changed();
}

// --- General pane ---

NativeGeneralPaneState::NativeGeneralPaneState(QObject* parent) : QmlSettingsPaneState(parent) {}

NativeGeneralPaneState::~NativeGeneralPaneState() {
  QObject::disconnect(activation_);
  QObject::disconnect(focus_);
}

void NativeGeneralPaneState::start() {
  NativeSettingsViewModel& view = model();
  general_ = std::make_unique<NativeGeneralPaneModel>(view);
  permissions_ = std::make_unique<NativePermissionsModel>(view.store(), view.executor());
  // The data section takes the unlock as it is when the pane is built.
  data_ = std::make_unique<NativeDataExportModel>(view.store(), view.executor(), view.developerUnlock().isUnlocked);
  capture_ = std::make_unique<NativeCaptureTroubleshootingModel>(view.store(), view.executor());
  permissions_->onChanged = [this] { scheduleChanged(); };
  data_->onChanged = [this] { scheduleChanged(); };
  capture_->onChanged = [this] { scheduleChanged(); };
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Coming back from another program: the user may have granted a
    // permission or fixed the capture meanwhile.
    activation_ = QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                                   [this](Qt::ApplicationState state) {
                                     if (state != Qt::ApplicationActive || !onScreen()) return;
                                     permissions_->refresh();
                                     capture_->activated();
                                   });
    focus_ = QObject::connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
      if (window && onScreen()) permissions_->refresh();
    });
  }
}

void NativeGeneralPaneState::appear() {
  general_->appear();
  permissions_->appear();
  capture_->appear();
}

void NativeGeneralPaneState::disappear() {
  general_->disappear();
  permissions_->disappear();
  capture_->disappear();
}

QVariantMap NativeGeneralPaneState::build() const {
  if (!general_) return {};
  QVariantMap v;
  QVariantList languages;
  for (const auto& choice : NativeGeneralPaneModel::languageChoices()) {
    languages.push_back(QVariantMap{{"value", qs(choice.value)}, {"label", qs(choice.label)}});
  }
  v["languageChoices"] = languages;
  v["language"] = qs(general_->language());
  v["launchAtLogin"] = general_->launchAtLogin();
  v["openWorkspaceOnLaunch"] =
      NativeSettingsBindings::toggle(model().reading().settings, NativeSettingsRow::openWorkspaceOnLaunch, false);
  v["approvalFooter"] = general_->approvalFooter();
  v["advanced"] = general_->advancedShown();

  QVariantList permissionRows;
  for (const auto& row : permissions_->rows()) {
    permissionRows.push_back(QVariantMap{{"id", qs(row.id)},
                                         {"row", qs(rawValue(row.row))},
                                         {"title", qs(row.title)},
                                         {"detail", qs(row.detail)},
                                         {"state", QString::fromLatin1(stateName(row.state))},
                                         {"label", qs(row.label)},
                                         {"buttonName", qs(row.title + " · " + L("去打开"))}});
  }
  v["permissionRows"] = permissionRows;
  v["restartFooter"] = permissions_->restartFooter();

  QVariantList dataRows;
  for (const auto& row : data_->rows()) {
    dataRows.push_back(
        QVariantMap{{"row", qs(rawValue(row.row))}, {"title", qs(row.title)}, {"button", qs(row.button)}});
  }
  v["dataRows"] = dataRows;
  QVariantList footer;
  for (const auto& line : data_->footer()) footer.push_back(qs(line));
  v["dataFooter"] = footer;
  v["dataFooterShown"] = !data_->result().isNull();

  const auto& health = capture_->captureHealth();
  v["captureStatus"] = qs(NativeCaptureTroubleshootingModel::statusText(health));
  v["captureFailure"] = qs(NativeCaptureTroubleshootingModel::failureLine(health));
  v["captureLastSuccess"] = qs(NativeCaptureTroubleshootingModel::lastSuccess(health));
  v["retrying"] = capture_->retrying();
  v["retryLabel"] = qs(capture_->retryLabel());
  return v;
}

void NativeGeneralPaneState::setLanguage(const QString& value) {
  if (general_) general_->setLanguage(value.toStdString());
}

void NativeGeneralPaneState::setLaunchAtLogin(bool enabled) {
  if (general_) general_->setLaunchAtLogin(enabled);
}

void NativeGeneralPaneState::openLoginItems() {
  if (general_) general_->openLoginItems();
}

void NativeGeneralPaneState::openLogs() {
  if (general_) general_->openLogs();
}

void NativeGeneralPaneState::reviewOnboarding() {
  if (general_) general_->reviewOnboarding();
}

void NativeGeneralPaneState::exportData() {
  if (data_) data_->exportData();
}

void NativeGeneralPaneState::openDataFolder() {
  if (started()) settings().openDataFolder();
}

void NativeGeneralPaneState::retryCapture() {
  if (capture_) capture_->retry();
}

// --- About pane ---

NativeAboutPaneState::NativeAboutPaneState(QObject* parent) : QmlSettingsPaneState(parent) {}

NativeAboutPaneState::~NativeAboutPaneState() = default;

void NativeAboutPaneState::start() {
  about_ = std::make_unique<NativeAboutModel>(model());
}

void NativeAboutPaneState::appear() { about_->appear(); }

void NativeAboutPaneState::disappear() { about_->disappear(); }

QVariantMap NativeAboutPaneState::build() const {
  if (!about_) return {};
  const auto shown = about_->updateShown();
  return QVariantMap{{"title", qs(L("Kelwick"))},
                     {"titleTappable", about_->titleTappable()},
                     {"versionKnown", about_->version().has_value()},
                     {"versionText", qs(shown.versionText)},
                     {"versionTappable", shown.versionTappable},
                     {"editionText", qs(shown.editionText)},
                     {"canUpdate", shown.canUpdate},
                     {"statusLine", qs(shown.statusLine)},
                     {"availableVersion", qs(shown.availableVersion)},
                     {"error", qs(shown.error)},
                     {"installButton", shown.installButton},
                     {"developer", about_->developerShown()}};
}

void NativeAboutPaneState::tap() {
  if (about_) about_->tap();
}

void NativeAboutPaneState::lock() {
  if (about_) about_->lock();
}

void NativeAboutPaneState::checkForUpdates() {
  if (about_) about_->update().check();
}

void NativeAboutPaneState::installUpdate() {
  if (about_) about_->update().install();
}

void NativeAboutPaneState::openSheet(const QString& sheet) {
  if (!about_) return;
  if (auto found = nativeSettingsSheet(sheet.toStdString())) about_->openSheet(*found);
}

}  // namespace kw
