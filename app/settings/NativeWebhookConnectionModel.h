#pragma once

#include <functional>
#include <optional>
#include <string>

#include "support/async/Liveness.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

class Executor;
class NativeSettingsStore;

// The webhook connection sheet: a copy of the saved connection that the
// user edits and saves with one settings patch, the two write-only secrets,
// their confirmed deletion and the resumption of a save left unfinished.
//
// The access token and the signing secret live only here: typed, sent once
// with a save, emptied when it succeeds, dropped with the sheet; they are
// never read back from the store nor written anywhere else. Save, resume
// and deletion each run as a task of their own; `saving` lets one run at a
// time. A fresh model is made each time the sheet is shown. Main executor
// only; the store outlives the model.
class NativeWebhookConnectionModel {
 public:
  NativeWebhookConnectionModel(NativeSettingsStore& store, Executor& main);
  ~NativeWebhookConnectionModel();
  NativeWebhookConnectionModel(const NativeWebhookConnectionModel&) = delete;
  NativeWebhookConnectionModel& operator=(const NativeWebhookConnectionModel&) = delete;

  void setOnChanged(std::function<void()> changed) { onChanged_ = std::move(changed); }

  // The sheet is shown: the seven connection fields take the saved values
  // (the secrets, the flags and a pending deletion stay as they are).
  void load();

  // --- Fields ---
  const std::string& webhookURL() const noexcept { return webhookURL_; }
  const std::string& handling() const noexcept { return handling_; }
  const std::string& preset() const noexcept { return preset_; }
  const std::string& openClawTarget() const noexcept { return openClawTarget_; }
  const std::string& agentID() const noexcept { return agentID_; }
  const std::string& channel() const noexcept { return channel_; }
  const std::string& recipient() const noexcept { return recipient_; }
  bool hasTypedToken() const noexcept { return !token_.empty(); }
  bool hasTypedSecret() const noexcept { return !signingSecret_.empty(); }
  void setWebhookURL(std::string value);
  void setHandling(std::string value);
  void setPreset(std::string value);
  void setOpenClawTarget(std::string value);
  void setAgentID(std::string value);
  void setChannel(std::string value);
  void setRecipient(std::string value);
  void setToken(std::string value);
  void setSigningSecret(std::string value);

  // --- What the store publishes ---
  bool hasBearerToken() const;
  bool hasSigningSecret() const;
  bool configurationPending() const;

  // --- Derived ---
  // Any field differs from the saved value, or a secret is typed.
  bool webhookDirty() const;
  bool saving() const noexcept { return saving_; }
  bool saved() const noexcept { return saved_; }
  // "已保存": after a save of this sheet, until the next edit.
  bool savedShown() const { return saved_ && !webhookDirty(); }
  bool saveEnabled() const { return webhookDirty() && !saving_ && !configurationPending(); }
  // The secret whose deletion awaits confirmation: "bearerToken" or
  // "signingSecret".
  const std::optional<std::string>& deleteCredential() const noexcept { return deleteCredential_; }

  // The patch a save sends.
  JSONValue::Object savePatch() const;

  // --- Actions, each a task of its own on the main executor ---
  // "保存连接".
  void save();
  // "恢复上次保存".
  void resume();
  // A delete button asks first; "取消" and any dismissal of the question
  // forget it.
  void requestDelete(std::string member);
  void cancelDelete();
  // "删除": the question goes at once and the deletion runs with the name
  // it was about.
  void confirmDelete();

 private:
  // The saved connection as the store publishes it.
  JSONValue published() const;
  Task<void> saveTask(LivenessToken alive);
  Task<void> resumeTask(LivenessToken alive);
  Task<void> deleteTask(LivenessToken alive, std::string member);
  void set(std::string& field, std::string value);
  void changed();

  NativeSettingsStore& store_;
  Executor& main_;
  std::function<void()> onChanged_;
  std::optional<std::string> deleteCredential_;
  bool saving_ = false;
  bool saved_ = false;
  std::string webhookURL_;
  std::string handling_;
  std::string token_;
  std::string preset_ = "generic";
  std::string signingSecret_;
  std::string openClawTarget_ = "agent";
  std::string agentID_;
  std::string channel_;
  std::string recipient_;
  Liveness liveness_;
};

}  // namespace kw
