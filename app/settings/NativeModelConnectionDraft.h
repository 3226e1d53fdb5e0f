#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/async/Liveness.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

class Executor;
class NativeSettingsViewModel;

// The source an AI provider id belongs to: "cloud" for the hosted service,
// "local" for a model server on this computer ("ollama", "lm-studio", exact
// ids), and "byok" (the user's own key) for every other id, unknown and
// empty ones included.
std::string_view nativeAISource(std::string_view provider) noexcept;

// One provider the connection sheet offers, with what choosing it fills in.
// Its label is the provider's display name (nativeModelRouteProviderTitle).
struct NativeModelProviderPreset {
  std::string_view id;
  std::string_view source;
  std::string_view model;
  std::string_view baseURL;
};

// The eight providers in table order.
std::span<const NativeModelProviderPreset> nativeModelProviderPresets() noexcept;
// The picker's providers for a source, in display order: the two local
// servers, the hosted service, or (for any other source) the five that take
// the user's own key.
std::vector<NativeModelProviderPreset> nativeModelProviderOptions(std::string_view source);

// The editable state of one opening of the provider connection sheet: the
// settings as they were when it opened, the provider, model, service URL
// and key being edited, and the save. The key is typed here only: it is
// never published, never logged, and it is wiped when a save goes through
// and when the draft ends. Main executor only.
class NativeModelConnectionDraft {
 public:
  // The command runner of a save: a dotted command with its parameters,
  // giving its result or nothing when it failed (already reported).
  using Invoke = std::function<Task<std::optional<JSONValue>>(std::string, JSONValue::Object)>;

  // From the store's settings; a requested source other than the draft's
  // own switches to that source's default provider.
  NativeModelConnectionDraft(JSONValue settings, std::optional<std::string> source);
  ~NativeModelConnectionDraft();
  NativeModelConnectionDraft(const NativeModelConnectionDraft&) = delete;
  NativeModelConnectionDraft& operator=(const NativeModelConnectionDraft&) = delete;

  void setOnChanged(std::function<void()> changed) { onChanged_ = std::move(changed); }

  const std::string& id() const noexcept { return id_; }
  const JSONValue& saved() const noexcept { return saved_; }
  const std::string& provider() const noexcept { return provider_; }
  const std::string& model() const noexcept { return model_; }
  const std::string& baseURL() const noexcept { return baseURL_; }
  bool hasKey() const noexcept { return !apiKey_.empty(); }
  bool saving() const noexcept { return saving_; }

  std::string_view source() const noexcept { return nativeAISource(provider_); }
  // Whether saving would change anything: another provider, a model or
  // service URL other than the saved one (trimmed), or a typed key (even
  // one of blanks).
  bool dirty() const;

  // Edits, as typed; ignored while saving.
  void setModel(std::string model);
  void setBaseURL(std::string baseURL);
  void setAPIKey(std::string key);
  // Another provider with its preset model and service URL and an empty
  // key; back to the saved provider, the fields stay as they are.
  void chooseProvider(std::string_view provider);

  // Sends the connection ("provider.configure"), or with `recovering` only
  // the confirmation and the key ("provider.resume"); true when the command
  // gave a result, which also wipes the key. A failure keeps every field.
  // A second save while one runs sends nothing and gives false.
  Task<bool> save(bool recovering, Invoke invoke);

 private:
  void changed();

  std::string id_;
  JSONValue saved_;
  std::string provider_;
  std::string model_;
  std::string baseURL_;
  std::string apiKey_;
  bool saving_ = false;
  std::function<void()> onChanged_;
};

// The placeholder of the key field (a catalog key), from the store's live
// settings: the saved-key hint while the backend holds a key for the
// draft's provider (its own entry in "hasAiProviderKeys" decides when it is
// a bool), the local hint for a local provider, else none.
std::optional<std::string> nativeModelKeyPrompt(const JSONValue& settings, std::string_view provider);

// Where the key will be kept, for the confirmation: the hosted service (a
// catalog key, "Kelwick 服务") with the maker's integration; otherwise the
// bound backend's host, or its endpoint's full text when that has no host,
// or empty without a backend.
std::string nativeModelKeyDestination(bool hasOfficial, std::string_view backendEndpoint);

// The sheet over one draft: the confirmation, the save through the store,
// and closing. It tells the window whether it is saving, so the window
// keeps it up meanwhile. Main executor only; the window's model outlives
// it.
class NativeModelConnectionSheetModel {
 public:
  NativeModelConnectionSheetModel(NativeSettingsViewModel& window, JSONValue settings,
                                  std::optional<std::string> source);
  ~NativeModelConnectionSheetModel();
  NativeModelConnectionSheetModel(const NativeModelConnectionSheetModel&) = delete;
  NativeModelConnectionSheetModel& operator=(const NativeModelConnectionSheetModel&) = delete;

  void setOnChanged(std::function<void()> changed) { onChanged_ = std::move(changed); }

  NativeModelConnectionDraft& draft() noexcept { return *draft_; }
  const NativeModelConnectionDraft& draft() const noexcept { return *draft_; }
  bool confirming() const noexcept { return confirming_; }
  // "保存": enabled while there is something to save and nothing saving.
  bool saveEnabled() const { return draft_->dirty() && !draft_->saving(); }
  // The live reading's pending flag: the "resume" section shows.
  bool pending() const;
  std::optional<std::string> keyPrompt() const;
  std::string destination() const;
  // The store's error message, shown under the form.
  std::optional<std::string> error() const;

  // "保存" (and Return): the confirmation, when saving is possible.
  void requestSave();
  // "恢复上次保存": the confirmation.
  void requestResume();
  // "取消" of the confirmation.
  void cancelConfirmation();
  // "继续": the confirmation goes and the save starts; the sheet closes
  // when it went through.
  void confirm();
  // "取消" of the sheet (and Escape): closes unless saving.
  void cancel();

 private:
  void changed();

  NativeSettingsViewModel& window_;
  // Shared with a save that runs, which may outlive the sheet when a new
  // data source takes the window's view away.
  std::shared_ptr<NativeModelConnectionDraft> draft_;
  bool confirming_ = false;
  std::function<void()> onChanged_;
  Liveness liveness_;
};

}  // namespace kw
