#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/async/Liveness.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

class Executor;
class NativeDeveloperStore;

// The developer window's workspaces, in the order of its tab strip.
enum class NativeDeveloperWorkspace { runtime, activity, character, trace, live };

inline constexpr std::array<NativeDeveloperWorkspace, 5> kNativeDeveloperWorkspaces = {
    NativeDeveloperWorkspace::runtime, NativeDeveloperWorkspace::activity, NativeDeveloperWorkspace::character,
    NativeDeveloperWorkspace::trace, NativeDeveloperWorkspace::live};

std::string_view rawValue(NativeDeveloperWorkspace workspace);
std::optional<NativeDeveloperWorkspace> nativeDeveloperWorkspace(std::string_view raw);
// The localized title of the tab.
std::string title(NativeDeveloperWorkspace workspace);

// The developer window: five workspaces, the refresh command of the
// selected one, the runtime facts, the JSON state patch and the log
// actions. Every action is one command through the page command helper;
// answers are kept as they came for the JSON trees. Refreshes are neither
// serialised nor cancelled: the answer that arrives last is shown. Main
// executor only.
class NativeDeveloperToolsModel {
 public:
  NativeDeveloperToolsModel(NativeDeveloperStore& store, Executor& main);
  ~NativeDeveloperToolsModel();
  NativeDeveloperToolsModel(const NativeDeveloperToolsModel&) = delete;
  NativeDeveloperToolsModel& operator=(const NativeDeveloperToolsModel&) = delete;

  // Told of every change of what the window shows.
  std::function<void()> onChanged;

  // The window is shown: one refresh.
  void appear();
  // A tab: clears the action result, then refreshes.
  void select(NativeDeveloperWorkspace workspace);
  void setLevel(std::string level);
  void setCorrelationID(std::string id);
  void setCharacterPatch(std::string text);
  void refreshPressed();
  // "应用状态补丁": the editor's text as a JSON object, sent as a state patch.
  void applyCharacterPatch();
  // "查看关联日志": the live workspace with the current id.
  void inspectRelated();
  void clearLogs();
  void revealLogs();
  // "打开活动数据库文件夹".
  void openProfileFolder();
  // What the copy button copies: `model` as compact JSON; none when it
  // cannot be written.
  std::optional<std::string> copyText() const { return copyOf(model_); }
  static std::optional<std::string> copyOf(const JSONValue& value);

  Task<void> refresh();

  NativeDeveloperWorkspace workspace() const noexcept { return workspace_; }
  const JSONValue& model() const noexcept { return model_; }
  const JSONValue& extra() const noexcept { return extra_; }
  bool busy() const noexcept { return busy_; }
  const std::string& characterPatch() const noexcept { return characterPatch_; }
  const std::string& correlationID() const noexcept { return correlationID_; }
  const std::string& level() const noexcept { return level_; }
  // The card of `model` under the workspace's content.
  bool modelCardShown() const { return workspace_ != NativeDeveloperWorkspace::runtime && !model_.isNull(); }
  // The eight lines of the runtime card.
  std::vector<std::string> runtimeLines() const;

 private:
  void start(std::function<Task<void>(LivenessToken)> flow);
  Task<void> refreshFlow(LivenessToken alive);
  Task<void> patchFlow(LivenessToken alive, std::string text);
  Task<void> actionFlow(LivenessToken alive, std::string command, bool thenRefresh);
  void changed();

  NativeDeveloperStore& store_;
  Executor& main_;
  NativeDeveloperWorkspace workspace_ = NativeDeveloperWorkspace::runtime;
  JSONValue model_;
  JSONValue extra_;
  // Set by each refresh as it sends and cleared by each as its answer
  // comes.
  bool busy_ = false;
  std::string characterPatch_ = "{}";
  std::string correlationID_;
  std::string level_ = "all";
  Liveness liveness_;
};

}  // namespace kw
