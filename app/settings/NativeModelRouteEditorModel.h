#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/NativeSettingsStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// A one-shot latch: the draft is read from the settings when the row is
// first opened, never again on closing and reopening.
struct NativeModelRouteLoadGate {
  bool loaded = false;
};

// One task's row of the routes sheet: an editable draft of the task's own
// connection (on or off, provider, model, service address), compared with
// what the store publishes, and saved for this one task as a settings patch.
// The stored route is read from the store's settings at every question, so
// the header always shows what is published while the draft keeps the
// user's edits. Values of the wrong JSON type read as missing: nothing is
// converted, and only the four known members are ever written back.
// Main executor only; the store outlives it.
class NativeModelRouteEditorModel {
 public:
  // Hears (dirty, saving) whenever that pair changes.
  using DraftStateChange = std::function<void(bool dirty, bool saving)>;

  NativeModelRouteEditorModel(NativeSettingsStore& store, Executor& main, std::string id);
  ~NativeModelRouteEditorModel();
  NativeModelRouteEditorModel(const NativeModelRouteEditorModel&) = delete;
  NativeModelRouteEditorModel& operator=(const NativeModelRouteEditorModel&) = delete;

  void setOnDraftStateChange(DraftStateChange report) { onDraftStateChange_ = std::move(report); }
  // Hears every change of the draft or its flags (the view re-reads).
  void setOnChanged(std::function<void()> changed) { onChanged_ = std::move(changed); }

  const std::string& id() const noexcept { return id_; }

  // --- The draft ---
  bool draftLoaded() const noexcept { return draftLoaded_; }
  bool expanded() const noexcept { return expanded_; }
  bool enabled() const noexcept { return enabled_; }
  const std::string& provider() const noexcept { return provider_; }
  const std::string& model() const noexcept { return model_; }
  const std::string& baseURL() const noexcept { return baseURL_; }
  bool saving() const noexcept { return saving_; }
  bool saved() const noexcept { return saved_; }
  const NativeModelRouteLoadGate& loadGate() const noexcept { return loadGate_; }

  // --- Derived from the draft and the published settings ---
  // The hosted account was signed in through Steam: only the maker's
  // service is offered, and saves always name it.
  bool steam() const;
  std::string effectiveProvider() const;
  std::string effectiveModel() const;
  bool dirty() const;
  // The header: the task's title and "provider / model · Override" (or
  // "· Uses default"), with the parts inserted as they are, also empty.
  std::string title() const;
  std::string summary() const;
  // (id, title) pairs for the provider picker.
  std::vector<std::pair<std::string, std::string>> providerOptions() const;
  // The content can be edited: not saving, and the model configuration
  // is editable and has no change pending.
  bool contentEnabled() const;
  // The save button's own condition (the content's comes on top).
  bool saveEnabled() const;
  // "Save", or "Saving…" while saving.
  std::string saveLabel() const;

  // --- Actions ---
  // Fills the draft from the published route, the default connection
  // behind each missing member.
  void load();
  // Opening the row for the first time loads the draft.
  void setExpanded(bool expanded);
  // The user's edits; any change ends "Saved".
  void setEnabled(bool enabled);
  void setProvider(std::string provider);
  void setModel(std::string model);
  void setBaseURL(std::string baseURL);
  // Saves this task's draft; does nothing unless it is dirty, no save runs
  // and the task id is a routing task.
  Task<void> save();
  // The save button: starts `save()` on the main executor; it runs to its
  // end even when the row goes.
  void startSave();

  // The row appears: reports (false, false).
  void appear();
  // The published settings may have changed: reports the pair when it did.
  void settingsChanged();

 private:
  JSONValue settings() const;
  JSONValue route(const JSONValue& settings) const;
  void edited();
  void report();
  void changed();

  NativeSettingsStore& store_;
  Executor& main_;
  std::string id_;
  DraftStateChange onDraftStateChange_;
  std::function<void()> onChanged_;

  bool draftLoaded_ = false;
  bool expanded_ = false;
  bool enabled_ = false;
  std::string provider_ = "openai";
  std::string model_;
  std::string baseURL_;
  bool saving_ = false;
  bool saved_ = false;
  NativeModelRouteLoadGate loadGate_;

  // The pair last reported.
  std::pair<bool, bool> reported_{false, false};
  Liveness liveness_;
};

}  // namespace kw
