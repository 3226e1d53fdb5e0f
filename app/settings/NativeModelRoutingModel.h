#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/NativeModelRouteEditorModel.h"
#include "store/NativeSettingsStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"

namespace kw {

// The routes sheet's content: one editor per routing task, in task order,
// and the sheet's two flags folded from them: some task has unsaved
// changes, some task is saving. The flags are reported when the pane is
// shown and whenever a task's pair changes. Lives as long as the sheet is
// shown: closing the sheet drops every draft. Main executor only; the
// store outlives it.
class NativeModelRoutingModel {
 public:
  using DraftStateChange = std::function<void(bool unsaved, bool busy)>;

  NativeModelRoutingModel(NativeSettingsStore& store, Executor& main, DraftStateChange onDraftStateChange);
  ~NativeModelRoutingModel();
  NativeModelRoutingModel(const NativeModelRoutingModel&) = delete;
  NativeModelRoutingModel& operator=(const NativeModelRoutingModel&) = delete;

  // Every change of any row, its draft or the settings it reads.
  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  // "按任务指定模型"
  std::string title() const;
  const std::vector<std::unique_ptr<NativeModelRouteEditorModel>>& editors() const noexcept { return editors_; }
  // The row of a task id; null for any other id.
  NativeModelRouteEditorModel* editor(std::string_view id) const;
  // The last pair each row reported, by task id.
  const std::map<std::string, std::pair<bool, bool>>& draftStates() const noexcept { return draftStates_; }

  // The pane is shown: reports (false, false), and each row appears.
  void show();

 private:
  void rowReported(const std::string& id, bool dirty, bool saving);
  void storeWillChange();
  void changed();

  NativeSettingsStore& store_;
  Executor& main_;
  DraftStateChange onDraftStateChange_;
  std::vector<std::unique_ptr<NativeModelRouteEditorModel>> editors_;
  std::map<std::string, std::pair<bool, bool>> draftStates_;
  ObserverList<std::function<void()>> changed_;
  ObserverSubscription storeSubscription_;
  bool syncPosted_ = false;
  Liveness liveness_;
};

}  // namespace kw
