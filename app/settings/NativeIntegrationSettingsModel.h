#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

class Executor;
class NativeSettingsStore;

// The integrations block at the end of the general pane: a root page that
// lists coding-agent intake ("external") and event push ("webhook"), and
// one page for each. Intake talks to the store's agent-hook receiver
// through its dotted commands; event push edits the webhook policy through
// one-member settings patches. Nothing is copied from the settings: every
// control shows what the store publishes, so a refused write springs back.
//
// Every action starts a task of its own on the main executor that nothing
// cancels; the workspace operations are serialised by
// `workspaceAuthorizing`, everything else may overlap (the last status read
// to finish wins). The state lives as long as the block; a task that ends
// after it touches only the store. Main executor only; the store outlives
// the model.
class NativeIntegrationSettingsModel {
 public:
  struct RootRow {
    std::string id;        // "external" or "webhook"
    std::string title;     // in the interface language
    std::string detail;    // the pending-workspace line; empty for none
    std::string rowID;     // the settings search row it stands for
    friend bool operator==(const RootRow&, const RootRow&) = default;
  };
  struct WorkspaceRow {
    std::string rootPath;  // shown as plain text; empty when absent
    bool allowed = false;  // "禁止" when allowed, "允许" otherwise
    friend bool operator==(const WorkspaceRow&, const WorkspaceRow&) = default;
  };

  NativeIntegrationSettingsModel(NativeSettingsStore& store, Executor& main);
  ~NativeIntegrationSettingsModel();
  NativeIntegrationSettingsModel(const NativeIntegrationSettingsModel&) = delete;
  NativeIntegrationSettingsModel& operator=(const NativeIntegrationSettingsModel&) = delete;

  // Told of every change of the block's own state (the store's changes
  // come through the store's own signal).
  void setOnChanged(std::function<void()> changed) { onChanged_ = std::move(changed); }

  // The detail line of a pending-workspace count: the count truncated
  // toward zero when it is above 0, finite and within the 64-bit range;
  // empty otherwise.
  static std::string pendingLine(double count);
  // The footer text of a synthetic test's result (a command that failed
  // gives none).
  static std::string testOutcome(const JSONValue& result);
  // The connection instructions of a status result.
  static std::string instructions(const JSONValue& result);

  // --- Shell ---
  // The block came on screen: the receiver status is read (editions with a
  // sandbox have no intake) and the page follows the settings search, now
  // and at every later focus request while it stays on screen.
  void appear();
  // It went off screen: both appearance tasks end.
  void disappear();

  const std::string& page() const noexcept { return page_; }
  void openPage(const std::string& id);
  // The back row.
  void back();
  // The sections shown on the current page, in order.
  std::vector<std::string> sections() const;
  std::vector<RootRow> rootRows() const;
  // The store is connected to a backend that serves event push.
  bool eventPushAvailable() const;
  // The root page's footer "当前服务不支持事件推送。", whatever its rows.
  bool unavailableFooter() const { return !eventPushAvailable(); }

  // The receiver status read: the result's "externalAgent", or null.
  Task<void> refreshExternal();
  const JSONValue& externalStatus() const noexcept { return externalStatus_; }

  // --- Coding-agent intake ---
  bool intakeEnabled() const;
  bool notifyWaits() const;
  bool permissionSyncPending() const;
  void setIntakeEnabled(bool value);
  void setNotifyWaits(bool value);
  bool workspaceAuthorizing() const noexcept { return workspaceAuthorizing_; }
  const std::string& workspacePath() const noexcept { return workspacePath_; }
  std::vector<WorkspaceRow> workspaceRows() const;
  // The receiver line, in the interface language.
  std::string statusLine() const;
  const std::string& installInstructions() const noexcept { return installInstructions_; }

  // "选择工作区…" (no path) and the chooser asked for one listed folder.
  Task<void> authorizeWorkspace(std::optional<std::string> rootPath);
  void chooseWorkspace();
  // "允许此工作区".
  void confirmWorkspace();
  // A listed workspace's button, by its position in the list.
  void workspaceAction(std::size_t index);
  // "查看连接说明".
  void readInstructions();
  // "修复 Agent Hooks", "轮换接收令牌".
  void repairHooks();
  void rotateToken();

  // --- Event push ---
  // "full", "compact", or a stored value that is neither.
  std::string detailLevel() const;
  // "activityCards", "dailyRecaps", "weeklyRecaps".
  bool scope(std::string_view key) const;
  bool pushEnabled() const;
  void setDetailLevel(const std::string& value);
  void setScope(const std::string& key, bool value);
  void setPushEnabled(bool value);
  // "发送合成测试".
  void sendTest();
  const std::string& testResult() const noexcept { return testResult_; }

 private:
  JSONValue settings() const;
  bool sandboxed() const;
  void followFocus();
  void patch(std::string_view key, JSONValue::Object members);
  Task<void> statusRead(LivenessToken alive);
  Task<void> authorize(LivenessToken alive, std::optional<std::string> rootPath);
  Task<void> confirm(LivenessToken alive);
  Task<void> block(LivenessToken alive, JSONValue element);
  Task<void> instructionsRead(LivenessToken alive);
  Task<void> maintenance(LivenessToken alive, std::string command);
  Task<void> test(LivenessToken alive);
  void changed();

  NativeSettingsStore& store_;
  Executor& main_;
  std::function<void()> onChanged_;
  std::string page_ = "root";
  std::string testResult_;
  std::string installInstructions_;
  std::string workspacePath_;
  bool workspaceAuthorizing_ = false;
  JSONValue externalStatus_;
  TaskHandle<void> appearance_;
  ObserverSubscription focusSubscription_;
  std::int64_t focusSeen_ = 0;
  bool focusPosted_ = false;
  Liveness liveness_;
};

}  // namespace kw
