#include "app/settings/NativeModelConnectionDraft.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "support/async/Spawn.h"
#include "support/base/UUID.h"
#include "support/http/HttpURL.h"
#include "support/text/Whitespace.h"

#ifndef KW_HOSTED_BACKEND_ENDPOINT
#define KW_HOSTED_BACKEND_ENDPOINT ""
#endif

namespace kw {

namespace {

// The hosted service's API: the build's backend endpoint, or the built-in
// one when the build names none, without its path.
std::string_view hostedServiceURL() {
  static const std::string url = [] {
    std::string_view endpoint = KW_HOSTED_BACKEND_ENDPOINT;
    if (endpoint.empty()) endpoint = "https://api.kelwick.app";
    const std::optional<URLComponents> parts = splitURL(endpoint);
    if (!parts || parts->host.empty()) return std::string(endpoint);
    std::string origin = parts->scheme + "://" + parts->host;
    if (parts->port) origin += ":" + *parts->port;
    return origin;
  }();
  return url;
}

const std::array<NativeModelProviderPreset, 8>& presets() {
  static const std::array<NativeModelProviderPreset, 8> table = {{
      {"openai", "byok", "gpt-5.4-mini", ""},
      {"deepseek", "byok", "deepseek-flash", "https://api.deepseek.com/v1"},
      {"litellm", "byok", "gpt-5.4-mini", ""},
      {"openrouter", "byok", "deepseek/deepseek-v4-flash", "https://openrouter.ai/api/v1"},
      {"custom", "byok", "local-model", ""},
      {"ollama", "local", "qwen3.5", "http://localhost:11434/v1"},
      {"lm-studio", "local", "local-model", "http://localhost:1234/v1"},
      {"kelwick-cloud", "cloud", "kelwick-cloud", hostedServiceURL()},
  }};
  return table;
}

bool differsTrimmed(const std::string& edited, const JSONValue& saved, std::string_view key) {
  return text::trimWhitespacesAndNewlines(edited) != saved.text(key, "");
}

// Overwrites the text before letting it go, so a key leaves no copy in
// memory that this draft owned.
void wipe(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

// The sheet's save: it closes the sheet when it went through, unless the
// sheet or the window went meanwhile.
Task<void> saveThenClose(std::shared_ptr<NativeModelConnectionDraft> draft, NativeModelConnectionDraft::Invoke invoke,
                         bool recovering, NativeSettingsViewModel& window, LivenessToken windowAlive,
                         LivenessToken sheetAlive) {
  auto running = draft->save(recovering, std::move(invoke));
  const bool saved = co_await running;
  if (saved && windowAlive && sheetAlive) window.sheetClosedItself();
}

}  // namespace

std::string_view nativeAISource(std::string_view provider) noexcept {
  if (provider == "kelwick-cloud") return "cloud";
  if (provider == "ollama" || provider == "lm-studio") return "local";
  return "byok";
}

std::span<const NativeModelProviderPreset> nativeModelProviderPresets() noexcept { return presets(); }

std::vector<NativeModelProviderPreset> nativeModelProviderOptions(std::string_view source) {
  const std::string_view wanted = source == "local" || source == "cloud" ? source : std::string_view("byok");
  std::vector<NativeModelProviderPreset> options;
  for (const NativeModelProviderPreset& preset : presets()) {
    if (preset.source == wanted) options.push_back(preset);
  }
  return options;
}

// --- The draft ---

NativeModelConnectionDraft::NativeModelConnectionDraft(JSONValue settings, std::optional<std::string> source)
    : id_(makeUUID()),
      saved_(std::move(settings)),
      provider_(saved_.text("aiProvider", "openai")),
      model_(saved_.text("aiModel", "")),
      baseURL_(saved_.text("aiBaseURL", "")) {
  if (!source || *source == this->source()) return;
  chooseProvider(*source == "local" ? "ollama" : "openai");
}

NativeModelConnectionDraft::~NativeModelConnectionDraft() { wipe(apiKey_); }

bool NativeModelConnectionDraft::dirty() const {
  if (provider_ != saved_.text("aiProvider", "openai")) return true;
  if (differsTrimmed(model_, saved_, "aiModel")) return true;
  if (differsTrimmed(baseURL_, saved_, "aiBaseURL")) return true;
  return !apiKey_.empty();
}

void NativeModelConnectionDraft::setModel(std::string model) {
  if (saving_ || model == model_) return;
  model_ = std::move(model);
  changed();
}

void NativeModelConnectionDraft::setBaseURL(std::string baseURL) {
  if (saving_ || baseURL == baseURL_) return;
  baseURL_ = std::move(baseURL);
  changed();
}

void NativeModelConnectionDraft::setAPIKey(std::string key) {
  if (saving_ || key == apiKey_) {
    wipe(key);
    return;
  }
  wipe(apiKey_);
  apiKey_ = std::move(key);
  changed();
}

void NativeModelConnectionDraft::chooseProvider(std::string_view provider) {
  if (saving_ || provider == provider_) return;
  provider_ = std::string(provider);
  // Back to the saved provider: what was typed stays.
  if (provider_ != saved_.text("aiProvider", "")) {
    for (const NativeModelProviderPreset& preset : presets()) {
      if (preset.id != provider) continue;
      model_ = std::string(preset.model);
      baseURL_ = std::string(preset.baseURL);
      wipe(apiKey_);
    }
  }
  changed();
}

Task<bool> NativeModelConnectionDraft::save(bool recovering, Invoke invoke) {
  if (saving_) co_return false;
  saving_ = true;
  changed();
  JSONValue::Object params;
  params.emplace("credentialDestinationConfirmed", JSONValue(true));
  std::string command;
  if (recovering) {
    // The journal holds the rest of the unfinished save.
    command = "provider.resume";
    params.emplace("apiKey", JSONValue(apiKey_));
  } else {
    command = "provider.configure";
    params.emplace("provider", JSONValue(provider_));
    params.emplace("model", JSONValue(model_));
    params.emplace("baseURL", JSONValue(baseURL_));
    params.emplace("selectSource", JSONValue(true));
    // No key typed: the backend keeps the one it holds.
    if (!apiKey_.empty()) params.emplace("apiKey", JSONValue(apiKey_));
  }
  auto running = invoke(std::move(command), std::move(params));
  const std::optional<JSONValue> result = co_await running;
  if (result) wipe(apiKey_);
  saving_ = false;
  changed();
  co_return result.has_value();
}

void NativeModelConnectionDraft::changed() {
  if (onChanged_) onChanged_();
}

// --- What the sheet shows around the draft ---

std::optional<std::string> nativeModelKeyPrompt(const JSONValue& settings, std::string_view provider) {
  bool stored = false;
  const JSONValue* keys = settings.find("hasAiProviderKeys");
  const JSONValue* entry = keys ? keys->find(provider) : nullptr;
  if (entry && entry->isBool()) {
    stored = *entry->boolean();
  } else {
    stored = provider == settings.text("aiProvider", "") && settings.flag("hasAiApiKey", false);
  }
  if (stored) return std::string("已保存；留空保留当前密钥");
  if (nativeAISource(provider) == "local") return std::string("本地服务可以留空");
  return std::nullopt;
}

std::string nativeModelKeyDestination(bool hasOfficial, std::string_view backendEndpoint) {
  if (hasOfficial) return "Kelwick 服务";
  if (const std::optional<URLComponents> parts = splitURL(backendEndpoint); parts && !parts->host.empty()) {
    return parts->host;
  }
  return std::string(backendEndpoint);
}

// --- The sheet ---

NativeModelConnectionSheetModel::NativeModelConnectionSheetModel(NativeSettingsViewModel& window, JSONValue settings,
                                                                 std::optional<std::string> source)
    : window_(window),
      draft_(std::make_shared<NativeModelConnectionDraft>(std::move(settings), std::move(source))) {
  draft_->setOnChanged([this] { changed(); });
}

NativeModelConnectionSheetModel::~NativeModelConnectionSheetModel() {
  liveness_.invalidate();
  draft_->setOnChanged(nullptr);
}

bool NativeModelConnectionSheetModel::pending() const {
  return window_.reading().settings.flag("modelConfigurationPending", false);
}

std::optional<std::string> NativeModelConnectionSheetModel::keyPrompt() const {
  return nativeModelKeyPrompt(window_.reading().settings, draft_->provider());
}

std::string NativeModelConnectionSheetModel::destination() const {
  const NativeSettingsReading& reading = window_.reading();
  return nativeModelKeyDestination(reading.hasOfficial, reading.backendEndpoint);
}

std::optional<std::string> NativeModelConnectionSheetModel::error() const { return window_.reading().error; }

void NativeModelConnectionSheetModel::requestSave() {
  if (!saveEnabled() || confirming_) return;
  confirming_ = true;
  changed();
}

void NativeModelConnectionSheetModel::requestResume() {
  if (draft_->saving() || confirming_) return;
  confirming_ = true;
  changed();
}

void NativeModelConnectionSheetModel::cancelConfirmation() {
  if (!confirming_) return;
  confirming_ = false;
  changed();
}

void NativeModelConnectionSheetModel::cancel() {
  if (draft_->saving()) return;
  window_.sheetClosedItself();
}

void NativeModelConnectionSheetModel::confirm() {
  if (!confirming_) return;
  confirming_ = false;
  changed();
  NativeSettingsViewModel& window = window_;
  NativeSettingsStore& store = window.store();
  // An old message goes before anything is sent.
  store.clearError();
  const bool recovering = store.settingsReading().settings.flag("modelConfigurationPending", false);
  auto invoke = [&store](std::string command, JSONValue::Object params) {
    return brannockPerform(store.pageCommands(), std::move(command), std::move(params), true);
  };
  spawn(window.executor(),
        saveThenClose(draft_, std::move(invoke), recovering, window, window.alive(), liveness_.token()));
}

void NativeModelConnectionSheetModel::changed() {
  // The window keeps the sheet up while it saves; Escape closes it
  // otherwise, edits or not.
  window_.setSheetDraftState(false, draft_->saving());
  if (onChanged_) onChanged_();
}

}  // namespace kw
