#include "app/settings/NativeModelRouteEditorModel.h"

#include <string_view>

#include "app/design/BrannockPresentation.h"
#include "store/navigation/NativeModelRoutes.h"
#include "support/async/Spawn.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr std::string_view hostedProvider = "kelwick-cloud";

std::string trimmed(std::string_view text) { return std::string(text::trimWhitespacesAndNewlines(text)); }

// The member when it is an object; null otherwise, which every typed read
// then takes as missing.
JSONValue objectMember(const JSONValue& value, std::string_view key) {
  const JSONValue* found = value.find(key);
  return found != nullptr && found->isObject() ? *found : JSONValue();
}

bool same(std::string_view a, std::string_view b) { return text::canonicallyEqual(a, b); }

}  // namespace

NativeModelRouteEditorModel::NativeModelRouteEditorModel(NativeSettingsStore& store, Executor& main, std::string id)
    : store_(store), main_(main), id_(std::move(id)) {}

NativeModelRouteEditorModel::~NativeModelRouteEditorModel() { liveness_.invalidate(); }

JSONValue NativeModelRouteEditorModel::settings() const { return store_.settingsReading().settings; }

JSONValue NativeModelRouteEditorModel::route(const JSONValue& settings) const {
  return objectMember(objectMember(settings, "modelRouting"), id_);
}

bool NativeModelRouteEditorModel::steam() const {
  return objectMember(store_.settingsReading().snapshot, "cloud").text("realm", "") == "steam";
}

std::string NativeModelRouteEditorModel::effectiveProvider() const {
  if (steam()) return std::string(hostedProvider);
  const JSONValue current = settings();
  const JSONValue stored = route(current);
  if (stored.flag("enabled", false)) return stored.text("provider", "");
  return current.text("aiProvider", "");
}

std::string NativeModelRouteEditorModel::effectiveModel() const {
  const JSONValue current = settings();
  const JSONValue stored = route(current);
  if (stored.flag("enabled", false)) return stored.text("model", "");
  return current.text("aiModel", "");
}

bool NativeModelRouteEditorModel::dirty() const {
  if (!draftLoaded_) return false;
  const JSONValue current = settings();
  const JSONValue stored = route(current);
  if (enabled_ != stored.flag("enabled", false)) return true;
  // While the draft follows the default connection its other fields do not
  // count.
  if (!enabled_) return false;
  if (!same(provider_, effectiveProvider())) return true;
  if (!same(trimmed(model_), effectiveModel())) return true;
  // The address compares with what loading would give, not an effective
  // value: an empty stored address is a value of its own.
  return !same(trimmed(baseURL_), stored.text("baseURL", current.text("aiBaseURL", "")));
}

std::string NativeModelRouteEditorModel::title() const { return nativeModelRouteTitle(id_); }

std::string NativeModelRouteEditorModel::summary() const {
  const bool overridden = route(settings()).flag("enabled", false);
  return effectiveProvider() + " / " + effectiveModel() + " · " + L(overridden ? "单独设置" : "沿用默认");
}

std::vector<std::pair<std::string, std::string>> NativeModelRouteEditorModel::providerOptions() const {
  const bool editable = settings().flag("modelConfigurationEditable", false);
  std::vector<std::pair<std::string, std::string>> options;
  for (std::string_view provider : nativeModelRouteProviders(steam())) {
    // The hosted service is chosen through the account, not per task, while
    // the configuration can be edited.
    if (editable && provider == hostedProvider) continue;
    options.emplace_back(std::string(provider), nativeModelRouteProviderTitle(provider));
  }
  return options;
}

bool NativeModelRouteEditorModel::contentEnabled() const {
  const JSONValue current = settings();
  return !saving_ && current.flag("modelConfigurationEditable", false) &&
         !current.flag("modelConfigurationPending", false);
}

bool NativeModelRouteEditorModel::saveEnabled() const {
  if (saving_ || !dirty()) return false;
  return !(enabled_ && trimmed(model_).empty());
}

std::string NativeModelRouteEditorModel::saveLabel() const { return L(saving_ ? "正在保存…" : "保存"); }

void NativeModelRouteEditorModel::load() {
  const JSONValue current = settings();
  const JSONValue stored = route(current);
  draftLoaded_ = true;
  enabled_ = stored.flag("enabled", false);
  provider_ = steam() ? std::string(hostedProvider) : stored.text("provider", current.text("aiProvider", "openai"));
  model_ = stored.text("model", current.text("aiModel", ""));
  baseURL_ = stored.text("baseURL", current.text("aiBaseURL", ""));
  saved_ = false;
  report();
  changed();
}

void NativeModelRouteEditorModel::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  if (expanded_ && !loadGate_.loaded) {
    loadGate_.loaded = true;
    load();
    return;
  }
  changed();
}

void NativeModelRouteEditorModel::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  edited();
}

void NativeModelRouteEditorModel::setProvider(std::string provider) {
  if (provider == provider_) return;
  provider_ = std::move(provider);
  edited();
}

void NativeModelRouteEditorModel::setModel(std::string model) {
  if (model == model_) return;
  model_ = std::move(model);
  edited();
}

void NativeModelRouteEditorModel::setBaseURL(std::string baseURL) {
  if (baseURL == baseURL_) return;
  baseURL_ = std::move(baseURL);
  edited();
}

void NativeModelRouteEditorModel::edited() {
  saved_ = false;
  report();
  changed();
}

Task<void> NativeModelRouteEditorModel::save() {
  JSONValue::Object fields;
  fields.emplace("enabled", JSONValue(enabled_));
  fields.emplace("provider", JSONValue(steam() ? std::string(hostedProvider) : provider_));
  fields.emplace("model", JSONValue(trimmed(model_)));
  fields.emplace("baseURL", JSONValue(trimmed(baseURL_)));
  JSONValue patch = nativeModelRoutePatch(id_, fields);
  if (!dirty() || saving_ || !patch.isObject()) co_return;

  saving_ = true;
  saved_ = false;
  store_.clearError();
  report();
  changed();
  // The store outlives the row; the row may not (the data source changes
  // under an open sheet), so its state is touched only while it lives.
  NativeSettingsStore& store = store_;
  const LivenessToken alive = liveness_.token();
  auto patching = store.patchSettings(patch.dictionary(), std::nullopt);
  co_await patching;
  if (!alive) co_return;
  if (!store.settingsReading().error) {
    // The draft now shows what the store published.
    load();
    saved_ = true;
  }
  saving_ = false;
  report();
  changed();
}

void NativeModelRouteEditorModel::startSave() { spawn(main_, save()); }

void NativeModelRouteEditorModel::appear() {
  reported_ = {false, false};
  if (onDraftStateChange_) onDraftStateChange_(false, false);
}

void NativeModelRouteEditorModel::settingsChanged() {
  report();
  changed();
}

void NativeModelRouteEditorModel::report() {
  const std::pair<bool, bool> now{dirty(), saving_};
  if (now == reported_) return;
  reported_ = now;
  if (onDraftStateChange_) onDraftStateChange_(now.first, now.second);
}

void NativeModelRouteEditorModel::changed() {
  if (onChanged_) onChanged_();
}

}  // namespace kw
