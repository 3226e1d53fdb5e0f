#include "ui/settings/IntegrationSettingsObjects.h"

#include <QVariantList>
#include <string>

#include "app/settings/NativeIntegrationSettingsModel.h"
#include "app/settings/NativeSettingsSheet.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "app/settings/NativeWebhookConnectionModel.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// --- Integrations block ---

NativeIntegrationSettingsState::NativeIntegrationSettingsState(QObject* parent) : QmlSettingsPaneState(parent) {}

NativeIntegrationSettingsState::~NativeIntegrationSettingsState() = default;

void NativeIntegrationSettingsState::start() {
  NativeSettingsViewModel& view = model();
  model_ = std::make_unique<NativeIntegrationSettingsModel>(view.store(), view.executor());
  model_->setOnChanged([this] { scheduleChanged(); });
}

void NativeIntegrationSettingsState::appear() { model_->appear(); }

void NativeIntegrationSettingsState::disappear() { model_->disappear(); }

QVariantMap NativeIntegrationSettingsState::build() const {
  if (!model_) return {};
  const NativeIntegrationSettingsModel& m = *model_;
  QVariantMap v;
  v["page"] = qs(m.page());
  QStringList sections;
  for (const std::string& id : m.sections()) sections.push_back(qs(id));
  v["sections"] = sections;
  QVariantList rows;
  for (const auto& row : m.rootRows()) {
    rows.push_back(QVariantMap{
        {"id", qs(row.id)}, {"title", qs(row.title)}, {"detail", qs(row.detail)}, {"row", qs(row.rowID)}});
  }
  v["rootRows"] = rows;
  v["unavailableFooter"] = m.unavailableFooter();

  v["intakeEnabled"] = m.intakeEnabled();
  v["notifyWaits"] = m.notifyWaits();
  v["permissionSyncPending"] = m.permissionSyncPending();
  v["workspaceAuthorizing"] = m.workspaceAuthorizing();
  v["workspacePath"] = qs(m.workspacePath());
  QVariantList workspaces;
  for (const auto& row : m.workspaceRows()) {
    workspaces.push_back(QVariantMap{{"rootPath", qs(row.rootPath)}, {"allowed", row.allowed}});
  }
  v["workspaces"] = workspaces;
  v["statusLine"] = qs(m.statusLine());
  v["installInstructions"] = qs(m.installInstructions());

  v["detailLevel"] = qs(m.detailLevel());
  QVariantList scopes;
  for (const auto& [key, label] : {std::pair{"activityCards", "活动卡片"}, std::pair{"dailyRecaps", "每日回顾"},
                                   std::pair{"weeklyRecaps", "每周回顾"}}) {
    scopes.push_back(QVariantMap{{"key", QString::fromLatin1(key)}, {"label", qs(L(label))}, {"on", m.scope(key)}});
  }
  v["scopes"] = scopes;
  v["detailOptions"] = QVariantList{QVariantMap{{"value", "full"}, {"label", qs(L("完整"))}},
                                    QVariantMap{{"value", "compact"}, {"label", qs(L("精简"))}}};
  v["pushEnabled"] = m.pushEnabled();
  v["testResult"] = qs(m.testResult());
  return v;
}

void NativeIntegrationSettingsState::openPage(const QString& id) {
  if (model_) model_->openPage(id.toStdString());
}
void NativeIntegrationSettingsState::back() {
  if (model_) model_->back();
}
void NativeIntegrationSettingsState::setIntakeEnabled(bool value) {
  if (model_) model_->setIntakeEnabled(value);
}
void NativeIntegrationSettingsState::setNotifyWaits(bool value) {
  if (model_) model_->setNotifyWaits(value);
}
void NativeIntegrationSettingsState::chooseWorkspace() {
  if (model_) model_->chooseWorkspace();
}
void NativeIntegrationSettingsState::confirmWorkspace() {
  if (model_) model_->confirmWorkspace();
}
void NativeIntegrationSettingsState::workspaceAction(int index) {
  if (model_ && index >= 0) model_->workspaceAction(static_cast<std::size_t>(index));
}
void NativeIntegrationSettingsState::readInstructions() {
  if (model_) model_->readInstructions();
}
void NativeIntegrationSettingsState::repairHooks() {
  if (model_) model_->repairHooks();
}
void NativeIntegrationSettingsState::rotateToken() {
  if (model_) model_->rotateToken();
}
void NativeIntegrationSettingsState::setDetailLevel(const QString& value) {
  if (model_) model_->setDetailLevel(value.toStdString());
}
void NativeIntegrationSettingsState::setScope(const QString& key, bool value) {
  if (model_) model_->setScope(key.toStdString(), value);
}
void NativeIntegrationSettingsState::setPushEnabled(bool value) {
  if (model_) model_->setPushEnabled(value);
}
void NativeIntegrationSettingsState::sendTest() {
  if (model_) model_->sendTest();
}
void NativeIntegrationSettingsState::openWebhook() {
  if (model_) model().openSheet(NativeSettingsSheet::webhook);
}

// --- Webhook connection sheet ---

NativeWebhookConnection::NativeWebhookConnection(QObject* parent) : QmlSettingsSection(parent) {}

NativeWebhookConnection::~NativeWebhookConnection() = default;

void NativeWebhookConnection::start(NativeSettingsViewModel& window) {
  model_ = std::make_unique<NativeWebhookConnectionModel>(window.store(), window.executor());
  model_->setOnChanged([this, &window] {
    // While it saves, the window keeps the sheet open.
    if (model_->saving() != reportedSaving_) {
      reportedSaving_ = model_->saving();
      window.setSheetDraftState(false, reportedSaving_);
    }
    schedule();
  });
  model_->load();
}

QVariantMap NativeWebhookConnection::read() const {
  if (!model_) return {};
  const NativeWebhookConnectionModel& m = *model_;
  return QVariantMap{
      {"webhookURL", qs(m.webhookURL())},
      {"handling", qs(m.handling())},
      {"preset", qs(m.preset())},
      {"openClawTarget", qs(m.openClawTarget())},
      {"agentID", qs(m.agentID())},
      {"channel", qs(m.channel())},
      {"recipient", qs(m.recipient())},
      {"tokenTyped", m.hasTypedToken()},
      {"secretTyped", m.hasTypedSecret()},
      {"hasBearerToken", m.hasBearerToken()},
      {"hasSigningSecret", m.hasSigningSecret()},
      {"configurationPending", m.configurationPending()},
      {"saving", m.saving()},
      {"savedShown", m.savedShown()},
      {"saveEnabled", m.saveEnabled()},
      {"saveLabel", qs(L(m.saving() ? "正在保存…" : "保存连接"))},
      {"deleteCredential", m.deleteCredential() ? qs(*m.deleteCredential()) : QString()},
      {"presets", QVariantList{QVariantMap{{"value", "generic"}, {"label", qs(L("通用 Webhook"))}},
                               QVariantMap{{"value", "openclaw"}, {"label", "OpenClaw"}},
                               QVariantMap{{"value", "hermes"}, {"label", "Hermes"}}}},
  };
}

void NativeWebhookConnection::setWebhookURL(const QString& value) {
  if (model_) model_->setWebhookURL(value.toStdString());
}
void NativeWebhookConnection::setHandling(const QString& value) {
  if (model_) model_->setHandling(value.toStdString());
}
void NativeWebhookConnection::setPreset(const QString& value) {
  if (model_) model_->setPreset(value.toStdString());
}
void NativeWebhookConnection::setOpenClawTarget(const QString& value) {
  if (model_) model_->setOpenClawTarget(value.toStdString());
}
void NativeWebhookConnection::setAgentID(const QString& value) {
  if (model_) model_->setAgentID(value.toStdString());
}
void NativeWebhookConnection::setChannel(const QString& value) {
  if (model_) model_->setChannel(value.toStdString());
}
void NativeWebhookConnection::setRecipient(const QString& value) {
  if (model_) model_->setRecipient(value.toStdString());
}
void NativeWebhookConnection::setToken(const QString& value) {
  if (model_) model_->setToken(value.toStdString());
}
void NativeWebhookConnection::setSigningSecret(const QString& value) {
  if (model_) model_->setSigningSecret(value.toStdString());
}
void NativeWebhookConnection::save() {
  if (model_) model_->save();
}
void NativeWebhookConnection::resume() {
  if (model_) model_->resume();
}
void NativeWebhookConnection::requestDelete(const QString& member) {
  if (model_) model_->requestDelete(member.toStdString());
}
void NativeWebhookConnection::cancelDelete() {
  if (model_) model_->cancelDelete();
}
void NativeWebhookConnection::confirmDelete() {
  if (model_) model_->confirmDelete();
}
void NativeWebhookConnection::close() {
  if (window() && !(model_ && model_->saving())) window()->closeSheet();
}

}  // namespace kw
