#include "ui/settings/SettingsAccountObjects.h"

#include <string>
#include <string_view>

#include "app/settings/NativeAISettingsModel.h"
#include "app/settings/NativeAccountSectionModel.h"
#include "app/settings/NativeModelConnectionDraft.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "store/navigation/NativeModelRoutes.h"
#include "support/localization/Localization.h"
#include "ui/design/DesignObjects.h"

namespace kw {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ss(const QString& text) { return text.toStdString(); }

}  // namespace

// --- The AI rows ---

NativeAISettings::NativeAISettings(QObject* parent) : QmlSettingsSection(parent) {}

NativeAISettings::~NativeAISettings() {
  windowSubscription_ = {};
  model_.reset();
}

void NativeAISettings::start(NativeSettingsViewModel& window) {
  model_ = std::make_unique<NativeAISettingsModel>(window);
  // The sheet, the unlock and the window's showing change the rows too.
  windowSubscription_ = window.onChanged([this] { schedule(); });
  if (appeared_) model_->setAppeared(true);
}

QVariantMap NativeAISettings::read() const {
  static constexpr std::string_view below[] = {"nothing", "connection", "administered"};
  return QVariantMap{{"showsAccount", model_->showsAccount()},
                     {"showsAI", model_->showsAI()},
                     {"showsPending", model_->showsPending()},
                     {"sourceFixed", model_->sourceFixed()},
                     {"pickerEnabled", model_->pickerEnabled()},
                     {"selection", qs(model_->pickerSelection().value_or(""))},
                     {"below", qs(below[static_cast<int>(model_->below())])},
                     {"provider", qs(model_->providerSummary())},
                     {"model", qs(model_->model())},
                     {"serviceAddress", qs(model_->serviceAddress())}};
}

void NativeAISettings::chooseSource(const QString& source) {
  if (model_) model_->chooseSource(ss(source));
}

void NativeAISettings::openConnection() {
  if (model_) model_->openConnection(std::nullopt);
}

void NativeAISettings::openRoutes() {
  if (model_) model_->openRoutes();
}

void NativeAISettings::setAppeared(bool appeared) {
  appeared_ = appeared;
  if (model_) model_->setAppeared(appeared);
}

// --- The account section ---

NativeAccountSection::NativeAccountSection(QObject* parent) : QmlSettingsSection(parent) {}

NativeAccountSection::~NativeAccountSection() = default;

void NativeAccountSection::start(NativeSettingsViewModel& window) {
  model_ = std::make_unique<NativeAccountSectionModel>(window.store(), window.executor());
  model_->setOnChanged([this] { schedule(); });
}

QVariantMap NativeAccountSection::read() const {
  QStringList items;
  for (const std::string& item : model_->items()) items.push_back(qs(item));
  // The store's message, looked up in case it is a catalog key.
  const std::optional<std::string>& failure = model_->deletionError();
  return QVariantMap{{"items", items},
                     {"identity", qs(model_->identity())},
                     {"lastError", qs(model_->lastError())},
                     {"supportID", qs(model_->supportID())},
                     {"confirmLogout", model_->confirmLogout()},
                     {"confirmDeletion", model_->confirmDeletion()},
                     {"deletionBusy", model_->deletionBusy()},
                     {"deletionSucceeded", model_->deletionSucceeded()},
                     {"deletionError", failure ? qs(L(*failure)) : QString()}};
}

void NativeAccountSection::requestLogout() {
  if (model_) model_->requestLogout();
}

void NativeAccountSection::requestDeletion() {
  if (model_) model_->requestDeletionConfirmation();
}

void NativeAccountSection::dismissDialogs() {
  if (model_) model_->dismissDialogs();
}

void NativeAccountSection::confirmLogout() {
  if (model_) model_->confirmLogoutAction();
}

void NativeAccountSection::confirmDeletion() {
  if (model_) model_->confirmDeletionAction();
}

void NativeAccountSection::copySupportID() {
  if (model_) QmlNativeClipboard::copy(qs(model_->supportID()));
}

// --- The connection sheet ---

NativeModelConnection::NativeModelConnection(QObject* parent) : QmlSettingsSection(parent) {}

NativeModelConnection::~NativeModelConnection() = default;

void NativeModelConnection::start(NativeSettingsViewModel& window) {
  const JSONValue seed = window.connectionDraft().value_or(JSONValue(JSONValue::Object{}));
  const JSONValue* source = seed.find("source");
  const JSONValue* settings = seed.find("settings");
  model_ = std::make_unique<NativeModelConnectionSheetModel>(
      window, settings ? *settings : window.reading().settings,
      source && source->isString() ? std::optional<std::string>(source->text()) : std::nullopt);
  model_->setOnChanged([this] { schedule(); });
}

QVariantMap NativeModelConnection::read() const {
  const NativeModelConnectionDraft& draft = model_->draft();
  QVariantList options;
  for (const NativeModelProviderPreset& preset : nativeModelProviderOptions(draft.source())) {
    options.push_back(QVariantMap{{"value", qs(preset.id)}, {"label", qs(nativeModelRouteProviderTitle(preset.id))}});
  }
  const std::optional<std::string> prompt = model_->keyPrompt();
  const std::optional<std::string> error = model_->error();
  return QVariantMap{{"options", options},
                     {"provider", qs(draft.provider())},
                     {"model", qs(draft.model())},
                     {"baseURL", qs(draft.baseURL())},
                     {"hasKey", draft.hasKey()},
                     {"saving", draft.saving()},
                     {"saveEnabled", model_->saveEnabled()},
                     {"confirming", model_->confirming()},
                     {"pending", model_->pending()},
                     {"keyPrompt", prompt ? qs(L(*prompt)) : QString()},
                     {"confirmMessage", qs(L("密钥会保存在 %@ 上。只在你信任它时继续。", {L(model_->destination())}))},
                     {"error", error ? qs(*error) : QString()}};
}

void NativeModelConnection::chooseProvider(const QString& provider) {
  if (model_) model_->draft().chooseProvider(ss(provider));
}

void NativeModelConnection::setModel(const QString& model) {
  if (model_) model_->draft().setModel(ss(model));
}

void NativeModelConnection::setBaseURL(const QString& baseURL) {
  if (model_) model_->draft().setBaseURL(ss(baseURL));
}

void NativeModelConnection::setApiKey(const QString& key) {
  if (model_) model_->draft().setAPIKey(ss(key));
}

void NativeModelConnection::save() {
  if (model_) model_->requestSave();
}

void NativeModelConnection::resume() {
  if (model_) model_->requestResume();
}

void NativeModelConnection::cancelConfirmation() {
  if (model_) model_->cancelConfirmation();
}

void NativeModelConnection::confirm() {
  if (model_) model_->confirm();
}

void NativeModelConnection::cancel() {
  if (model_) model_->cancel();
}

}  // namespace kw
