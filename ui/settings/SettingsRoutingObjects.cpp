#include "ui/settings/SettingsRoutingObjects.h"

#include <QMetaObject>
#include <string>
#include <string_view>

#include "app/settings/NativeMemorySettingsModel.h"
#include "app/settings/NativeModelRoutingModel.h"
#include "app/settings/NativeOrganizingIntervalMenu.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "store/navigation/NativeModelRoutes.h"
#include "support/localization/NativeLanguage.h"
#include "ui/settings/SettingsObjects.h"

namespace kw {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ss(const QString& text) { return text.toStdString(); }

}  // namespace

// --- The shared part ---

QmlSettingsSection::QmlSettingsSection(QObject* parent) : QObject(parent) {
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { schedule(); });
}

QmlSettingsSection::~QmlSettingsSection() = default;

void QmlSettingsSection::setHost(QObject* host) {
  if (host_ == host) return;
  // A section belongs to one window for its whole life.
  if (window_ != nullptr) return;
  host_ = host;
  auto* settings = qobject_cast<QmlSettingsModel*>(host);
  if (settings != nullptr) {
    window_ = &settings->model();
    storeSubscription_ = window_->store().onSettingsWillChange([this] { schedule(); });
    start(*window_);
  }
  Q_EMIT hostChanged();
  if (complete_) refresh();
}

void QmlSettingsSection::componentComplete() {
  complete_ = true;
  refresh();
}

void QmlSettingsSection::schedule() {
  if (posted_) return;
  posted_ = true;
  // Queued on this object: a post that outlives it is dropped with it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        posted_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void QmlSettingsSection::refresh() {
  if (window_ == nullptr) return;
  QVariantMap next = read();
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT changed();
}

// --- Routes ---

NativeModelRouting::NativeModelRouting(QObject* parent) : QmlSettingsSection(parent) {}

NativeModelRouting::~NativeModelRouting() {
  // The model reports to the window's sheet flags on its way out no more.
  modelSubscription_ = {};
  model_.reset();
}

QStringList NativeModelRouting::ids() const {
  QStringList ids;
  for (std::string_view task : nativeModelRouteTasks()) ids.push_back(qs(task));
  return ids;
}

void NativeModelRouting::start(NativeSettingsViewModel& window) {
  NativeSettingsViewModel* sheet = &window;
  model_ = std::make_unique<NativeModelRoutingModel>(
      window.store(), window.executor(), [sheet](bool unsaved, bool busy) { sheet->setSheetDraftState(unsaved, busy); });
  modelSubscription_ = model_->onChanged([this] { schedule(); });
  model_->show();
}

QVariantMap NativeModelRouting::read() const {
  QVariantMap rows;
  for (const auto& editor : model_->editors()) {
    QVariantList options;
    for (const auto& [id, title] : editor->providerOptions()) {
      options.push_back(QVariantMap{{"value", qs(id)}, {"label", qs(title)}});
    }
    rows.insert(qs(editor->id()), QVariantMap{{"title", qs(editor->title())},
                                               {"summary", qs(editor->summary())},
                                               {"expanded", editor->expanded()},
                                               {"enabled", editor->enabled()},
                                               {"provider", qs(editor->provider())},
                                               {"model", qs(editor->model())},
                                               {"baseURL", qs(editor->baseURL())},
                                               {"saving", editor->saving()},
                                               {"saved", editor->saved()},
                                               {"dirty", editor->dirty()},
                                               {"contentEnabled", editor->contentEnabled()},
                                               {"saveEnabled", editor->saveEnabled()},
                                               {"saveLabel", qs(editor->saveLabel())},
                                               {"providers", options}});
  }
  return QVariantMap{{"title", qs(model_->title())}, {"rows", rows}};
}

void NativeModelRouting::setExpanded(const QString& id, bool expanded) {
  if (auto* editor = model_ ? model_->editor(ss(id)) : nullptr) editor->setExpanded(expanded);
}

void NativeModelRouting::setEnabled(const QString& id, bool enabled) {
  if (auto* editor = model_ ? model_->editor(ss(id)) : nullptr) editor->setEnabled(enabled);
}

void NativeModelRouting::setProvider(const QString& id, const QString& provider) {
  if (auto* editor = model_ ? model_->editor(ss(id)) : nullptr) editor->setProvider(ss(provider));
}

void NativeModelRouting::setModel(const QString& id, const QString& model) {
  if (auto* editor = model_ ? model_->editor(ss(id)) : nullptr) editor->setModel(ss(model));
}

void NativeModelRouting::setBaseURL(const QString& id, const QString& baseURL) {
  if (auto* editor = model_ ? model_->editor(ss(id)) : nullptr) editor->setBaseURL(ss(baseURL));
}

void NativeModelRouting::save(const QString& id) {
  auto* editor = model_ ? model_->editor(ss(id)) : nullptr;
  if (editor == nullptr || !editor->contentEnabled() || !editor->saveEnabled()) return;
  editor->startSave();
}

// --- Memory ---

NativeMemorySection::NativeMemorySection(QObject* parent) : QmlSettingsSection(parent) {}

NativeMemorySection::~NativeMemorySection() = default;

void NativeMemorySection::start(NativeSettingsViewModel& window) {
  model_ = std::make_unique<NativeMemorySettingsModel>(window.store(), window.executor());
  model_->setOnChanged([this] { schedule(); });
}

QVariantMap NativeMemorySection::read() const {
  return QVariantMap{{"confirm", model_->confirm()},
                     {"busy", model_->busy()},
                     {"buttonEnabled", model_->buttonEnabled()},
                     {"failure", model_->failure() ? qs(*model_->failure()) : QString()}};
}

void NativeMemorySection::requestClear() {
  if (model_) model_->requestClear();
}

void NativeMemorySection::cancel() {
  if (model_) model_->cancel();
}

void NativeMemorySection::confirmClear() {
  if (model_) model_->confirmClear();
}

// --- Organizing interval ---

NativeOrganizingInterval::NativeOrganizingInterval(QObject* parent) : QmlSettingsSection(parent) {}

QVariantMap NativeOrganizingInterval::read() const {
  const JSONValue settings = window()->store().settingsReading().settings;
  QVariantList options;
  for (const auto& option : NativeOrganizingIntervalMenu::options()) {
    options.push_back(QVariantMap{{"value", option.minutes}, {"label", qs(option.label)}});
  }
  const auto selected = NativeOrganizingIntervalMenu::selectedOption(settings);
  return QVariantMap{{"title", qs(NativeOrganizingIntervalMenu::title())},
                     {"options", options},
                     {"selected", selected.value_or(0)}};
}

void NativeOrganizingInterval::choose(double minutes) {
  if (window() != nullptr) window()->write(NativeOrganizingIntervalMenu::patch(minutes));
}

}  // namespace kw
