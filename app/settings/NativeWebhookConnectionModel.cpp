#include "app/settings/NativeWebhookConnectionModel.h"

#include <utility>

#include "app/design/BrannockPerform.h"
#include "store/NativeSettingsStore.h"
#include "support/async/Spawn.h"

namespace kw {

namespace {

constexpr std::string_view kWebhook = "agentObservationWebhook";

// The saved handling instructions: older connections keep them under
// "agentInstructions"; a save writes them under "handlingInstructions".
std::string savedHandling(const JSONValue& saved) {
  return saved.firstText({"handlingInstructions", "agentInstructions"}, "");
}

}  // namespace

NativeWebhookConnectionModel::NativeWebhookConnectionModel(NativeSettingsStore& store, Executor& main)
    : store_(store), main_(main) {}

NativeWebhookConnectionModel::~NativeWebhookConnectionModel() {
  liveness_.invalidate();
  // The secrets go with the sheet; nothing keeps a copy.
  token_.assign(token_.size(), '\0');
  signingSecret_.assign(signingSecret_.size(), '\0');
}

JSONValue NativeWebhookConnectionModel::published() const {
  const JSONValue settings = store_.settingsReading().settings;
  const JSONValue* found = settings.find(kWebhook);
  return found ? *found : JSONValue();
}

void NativeWebhookConnectionModel::load() {
  const JSONValue saved = published();
  webhookURL_ = saved.text("url", "");
  preset_ = saved.text("preset", "generic");
  handling_ = savedHandling(saved);
  openClawTarget_ = saved.text("openClawTarget", "agent");
  agentID_ = saved.text("openClawAgentId", "");
  channel_ = saved.text("openClawChannel", "");
  recipient_ = saved.text("openClawTo", "");
  changed();
}

void NativeWebhookConnectionModel::set(std::string& field, std::string value) {
  if (field == value) return;
  field = std::move(value);
  changed();
}

void NativeWebhookConnectionModel::setWebhookURL(std::string value) { set(webhookURL_, std::move(value)); }
void NativeWebhookConnectionModel::setHandling(std::string value) { set(handling_, std::move(value)); }
void NativeWebhookConnectionModel::setPreset(std::string value) { set(preset_, std::move(value)); }
void NativeWebhookConnectionModel::setOpenClawTarget(std::string value) { set(openClawTarget_, std::move(value)); }
void NativeWebhookConnectionModel::setAgentID(std::string value) { set(agentID_, std::move(value)); }
void NativeWebhookConnectionModel::setChannel(std::string value) { set(channel_, std::move(value)); }
void NativeWebhookConnectionModel::setRecipient(std::string value) { set(recipient_, std::move(value)); }
void NativeWebhookConnectionModel::setToken(std::string value) { set(token_, std::move(value)); }
void NativeWebhookConnectionModel::setSigningSecret(std::string value) { set(signingSecret_, std::move(value)); }

bool NativeWebhookConnectionModel::hasBearerToken() const { return published().flag("hasBearerToken", false); }
bool NativeWebhookConnectionModel::hasSigningSecret() const { return published().flag("hasSigningSecret", false); }
bool NativeWebhookConnectionModel::configurationPending() const {
  return published().flag("configurationPending", false);
}

// Exact comparisons: a space typed is a change. The OpenClaw fields count
// even while another receiver type hides them, since a save sends them.
bool NativeWebhookConnectionModel::webhookDirty() const {
  const JSONValue saved = published();
  return webhookURL_ != saved.text("url", "") || preset_ != saved.text("preset", "generic") ||
         handling_ != savedHandling(saved) || openClawTarget_ != saved.text("openClawTarget", "agent") ||
         agentID_ != saved.text("openClawAgentId", "") || channel_ != saved.text("openClawChannel", "") ||
         recipient_ != saved.text("openClawTo", "") || !token_.empty() || !signingSecret_.empty();
}

JSONValue::Object NativeWebhookConnectionModel::savePatch() const {
  JSONValue::Object connection{
      {"url", JSONValue(webhookURL_)},
      {"preset", JSONValue(preset_)},
      {"handlingInstructions", JSONValue(handling_)},
      {"openClawTarget", JSONValue(openClawTarget_)},
      {"openClawAgentId", JSONValue(agentID_)},
      {"openClawChannel", JSONValue(channel_)},
      {"openClawTo", JSONValue(recipient_)},
  };
  // An empty secret field keeps the saved secret.
  if (!token_.empty()) connection.emplace("bearerToken", JSONValue(token_));
  if (!signingSecret_.empty()) connection.emplace("signingSecret", JSONValue(signingSecret_));
  JSONValue::Object patch;
  patch.emplace(std::string(kWebhook), JSONValue(std::move(connection)));
  return patch;
}

void NativeWebhookConnectionModel::save() { spawn(main_, saveTask(liveness_.token())); }

void NativeWebhookConnectionModel::resume() { spawn(main_, resumeTask(liveness_.token())); }

void NativeWebhookConnectionModel::requestDelete(std::string member) {
  if (member != "bearerToken" && member != "signingSecret") return;
  deleteCredential_ = std::move(member);
  changed();
}

void NativeWebhookConnectionModel::cancelDelete() {
  if (!deleteCredential_) return;
  deleteCredential_.reset();
  changed();
}

void NativeWebhookConnectionModel::confirmDelete() {
  if (!deleteCredential_) return;
  std::string member = std::move(*deleteCredential_);
  deleteCredential_.reset();
  changed();
  spawn(main_, deleteTask(liveness_.token(), std::move(member)));
}

// The sheet cannot close while an operation runs, so `alive` fails only
// when the whole window went; the store is then left to finish alone.
Task<void> NativeWebhookConnectionModel::saveTask(LivenessToken alive) {
  if (!alive || !webhookDirty() || saving_) co_return;
  saving_ = true;
  saved_ = false;
  NativeSettingsStore& store = store_;
  store.clearError();
  changed();
  auto patching = store.patchSettings(savePatch(), std::nullopt);
  co_await patching;
  if (!alive) co_return;
  if (!store.settingsReading().error) {
    token_.clear();
    signingSecret_.clear();
    saved_ = true;
  }
  // A refused save keeps every field, the typed secrets too, for a retry.
  saving_ = false;
  changed();
}

Task<void> NativeWebhookConnectionModel::resumeTask(LivenessToken alive) {
  if (!alive || saving_) co_return;
  saving_ = true;
  changed();
  auto resuming = brannockPerform(store_.pageCommands(), "integrations.webhook.resume", {}, false);
  co_await resuming;
  if (!alive) co_return;
  saving_ = false;
  changed();
}

Task<void> NativeWebhookConnectionModel::deleteTask(LivenessToken alive, std::string member) {
  if (!alive || saving_) co_return;
  saving_ = true;
  changed();
  JSONValue::Object removal;
  removal.emplace(member, JSONValue(""));
  JSONValue::Object patch;
  patch.emplace(std::string(kWebhook), JSONValue(std::move(removal)));
  auto patching = store_.patchSettings(std::move(patch), std::nullopt);
  co_await patching;
  if (!alive) co_return;
  deleteCredential_.reset();
  saving_ = false;
  changed();
}

void NativeWebhookConnectionModel::changed() {
  if (onChanged_) onChanged_();
}

}  // namespace kw
