#include "ui/settings/SettingsObjects.h"

#include <QMetaObject>
#include <string>

#include "app/settings/NativeSettingsBindings.h"
#include "app/settings/NativeSettingsPanes.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "store/navigation/NativeSettingsNavigation.h"
#include "store/navigation/NativeSettingsPane.h"
#include "support/localization/NativeLanguage.h"

namespace kw {

namespace {

namespace B = NativeSettingsBindings;

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ss(const QString& text) { return text.toStdString(); }

QVariantList choices(const std::vector<NativeSpeechPane::Choice>& list, const char* valueName, const char* labelName) {
  QVariantList out;
  for (const auto& choice : list) {
    out.push_back(QVariantMap{{valueName, qs(choice.value)}, {labelName, qs(choice.label)}});
  }
  return out;
}

}  // namespace

QmlSettingsModel::QmlSettingsModel(NativeSettingsViewModel& model, QObject* parent) : QObject(parent), model_(model) {
  modelSubscription_ = model_.onChanged([this] { schedule(); });
  navigationSubscription_ = model_.navigation().onWillChange([this] { schedule(); });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { schedule(); });
  model_.setScroll([this](const std::string& row, bool animated) { Q_EMIT scrollRequested(qs(row), animated); });
  state_ = read();
}

QmlSettingsModel::~QmlSettingsModel() { model_.setScroll(nullptr); }

void QmlSettingsModel::schedule() {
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

void QmlSettingsModel::refresh() {
  QVariantMap next = read();
  if (next == state_) return;
  const auto differs = [&](std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      if (next.value(QLatin1String(key)) != state_.value(QLatin1String(key))) return true;
    }
    return false;
  };
  const bool pane = differs({"pane", "paneTitle", "focusRow"});
  const bool generation = differs({"viewGeneration"});
  const bool highlighted = differs({"highlightedRow"});
  const bool sidebar = differs({"sidebar"});
  const bool badges = differs({"badges"});
  const bool values = differs({"values"});
  const bool sheet = differs({"sheet", "discardOpen", "closeEnabled", "discardEnabled"});
  state_ = std::move(next);
  if (generation) Q_EMIT viewGenerationChanged();
  if (sidebar) Q_EMIT sidebarChanged();
  if (badges) Q_EMIT badgesChanged();
  if (values) Q_EMIT valuesChanged();
  if (pane) Q_EMIT paneChanged();
  if (highlighted) Q_EMIT highlightedRowChanged();
  if (sheet) Q_EMIT sheetChanged();
}

QVariantMap QmlSettingsModel::read() const {
  NativeSettingsNavigation& navigation = model_.navigation();
  const NativeSettingsReading& reading = model_.reading();
  const JSONValue& settings = reading.settings;
  const NativeSettingsPane selected = model_.selectedPane();

  QVariantList sidebar;
  for (NativeSettingsPane pane : model_.visiblePanes()) {
    sidebar.push_back(QVariantMap{{"pane", qs(rawValue(pane))}, {"title", qs(title(pane))}});
  }
  QVariantMap badges;
  for (NativeSettingsPane pane : allSettingsPanes) {
    if (auto badge = model_.warning(pane)) badges.insert(qs(rawValue(pane)), qs(*badge));
  }

  QVariantMap values;
  const double scale = NativeCharacterPane::scale(settings);
  values["scale"] = scale;
  values["scaleText"] = qs(nativePercentText(scale));
  for (NativeSettingsRow row : NativeCharacterPane::switchRows) {
    values[qs(rawValue(row))] = B::toggle(settings, row, true);
  }
  const auto speech = NativeSpeechPane::values(settings);
  values["volume"] = speech.volume;
  values["volumeText"] = qs(nativePercentText(speech.volume));
  values["outputMode"] = qs(speech.outputMode);
  values["proactiveEnabled"] = speech.proactiveEnabled;
  values["proactiveLabel"] = qs(NativeSpeechPane::proactiveLabel(speech.brannockVisible));
  values["interrupt"] = qs(speech.interrupt);
  values["silence"] = static_cast<double>(nativeWholePart(speech.silenceMinutes));
  values["silenceText"] = qs(NativeSpeechPane::silenceText(speech.silenceMinutes));
  values["quietAutomatic"] = speech.quietAutomatic;
  values["hotkeyEnabled"] = speech.hotkeyEnabled;
  values["hotkey"] = qs(speech.hotkey);
  values["previewLabel"] = qs(NativeSpeechPane::previewLabel(reading.voicePreviewStatus));
  values["globalHotkey"] = reading.globalHotkey;
  values["microphoneRow"] = NativeSpeechPane::permissionRowShown(reading.snapshot, "microphone");
  values["accessibilityRow"] =
      reading.globalHotkey && NativeSpeechPane::permissionRowShown(reading.snapshot, "accessibility");
  values["hotkeyChoices"] = choices(NativeSpeechPane::hotkeyChoices(), "value", "label");
  values["outputChoices"] = choices(NativeSpeechPane::outputChoices(), "id", "title");
  values["interruptChoices"] = choices(NativeSpeechPane::interruptChoices(), "id", "title");
  QVariantList attention;
  for (const auto& row : NativeNeedsAttentionPane::rows(reading)) {
    attention.push_back(QVariantMap{{"row", qs(rawValue(row.row))}, {"text", qs(row.text)}});
  }
  values["attentionRows"] = attention;
  values["canManageMemory"] = reading.canManageMemory;

  const auto& destination = navigation.destinationRowID();
  const auto& highlighted = navigation.highlightedRowID().get();
  const auto& sheet = model_.sheet();
  return QVariantMap{{"pane", qs(rawValue(selected))},
                     {"paneTitle", qs(title(selected))},
                     {"viewGeneration", static_cast<int>(model_.viewGeneration())},
                     {"focusRow", destination ? qs(*destination) : QString()},
                     {"highlightedRow", highlighted ? qs(*highlighted) : QString()},
                     {"sidebar", sidebar},
                     {"badges", badges},
                     {"values", values},
                     {"sheet", sheet ? qs(rawValue(*sheet)) : QString()},
                     {"discardOpen", model_.discardSheetOpen()},
                     {"closeEnabled", model_.closeEnabled()},
                     {"discardEnabled", model_.discardEnabled()}};
}

void QmlSettingsModel::selectPane(const QString& pane) {
  if (auto found = nativeSettingsPane(ss(pane))) model_.selectPane(*found);
}

void QmlSettingsModel::setToggle(const QString& row, bool value) {
  if (auto found = nativeSettingsRow(ss(row))) model_.write(B::togglePatch(*found, value));
}

void QmlSettingsModel::setFlag(const QString& key, bool value) { model_.write(B::patch(ss(key), JSONValue(value))); }

void QmlSettingsModel::setNumber(const QString& key, double value) {
  model_.write(B::patch(ss(key), JSONValue(value)));
}

void QmlSettingsModel::setText(const QString& key, const QString& value) {
  model_.write(B::patch(ss(key), JSONValue(ss(value))));
}

void QmlSettingsModel::setNestedFlag(const QString& section, const QString& key, bool value) {
  model_.write(B::nestedPatch(ss(section), ss(key), JSONValue(value)));
}

void QmlSettingsModel::setNestedNumber(const QString& section, const QString& key, double value) {
  model_.write(B::nestedPatch(ss(section), ss(key), JSONValue(value)));
}

void QmlSettingsModel::setNestedText(const QString& section, const QString& key, const QString& value) {
  model_.write(B::nestedPatch(ss(section), ss(key), JSONValue(ss(value))));
}

void QmlSettingsModel::preview() { model_.preview(); }

void QmlSettingsModel::resolveAttention(const QString& row) {
  if (auto found = nativeSettingsRow(ss(row))) model_.resolveAttention(*found);
}

void QmlSettingsModel::openPermissionGuide(const QString& kind) {
  if (onOpenPermissionGuide) onOpenPermissionGuide(kind);
}

void QmlSettingsModel::openDataFolder() {
  if (onOpenDataFolder) onOpenDataFolder();
}

void QmlSettingsModel::openSheet(const QString& sheet) {
  if (auto found = nativeSettingsSheet(ss(sheet))) model_.openSheet(*found);
}

void QmlSettingsModel::closeSheet() { model_.closeSheet(); }
void QmlSettingsModel::escapeSheet() { model_.escapeSheet(); }
void QmlSettingsModel::discardChanges() { model_.discardChanges(); }
void QmlSettingsModel::keepEditing() { model_.keepEditing(); }

QString QmlSettingsModel::percentText(double value) { return qs(nativePercentText(value)); }
QString QmlSettingsModel::silenceText(double minutes) { return qs(NativeSpeechPane::silenceText(minutes)); }

}  // namespace kw
