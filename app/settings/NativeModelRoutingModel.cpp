#include "app/settings/NativeModelRoutingModel.h"

#include "store/navigation/NativeModelRoutes.h"
#include "support/localization/Localization.h"

namespace kw {

NativeModelRoutingModel::NativeModelRoutingModel(NativeSettingsStore& store, Executor& main,
                                                 DraftStateChange onDraftStateChange)
    : store_(store), main_(main), onDraftStateChange_(std::move(onDraftStateChange)) {
  for (std::string_view task : nativeModelRouteTasks()) {
    auto editor = std::make_unique<NativeModelRouteEditorModel>(store_, main_, std::string(task));
    const std::string id(task);
    editor->setOnDraftStateChange([this, id](bool dirty, bool saving) { rowReported(id, dirty, saving); });
    editor->setOnChanged([this] { changed(); });
    editors_.push_back(std::move(editor));
  }
  storeSubscription_ = store_.onSettingsWillChange([this] { storeWillChange(); });
}

NativeModelRoutingModel::~NativeModelRoutingModel() { liveness_.invalidate(); }

std::string NativeModelRoutingModel::title() const { return L("按任务指定模型"); }

NativeModelRouteEditorModel* NativeModelRoutingModel::editor(std::string_view id) const {
  for (const auto& editor : editors_) {
    if (editor->id() == id) return editor.get();
  }
  return nullptr;
}

void NativeModelRoutingModel::show() {
  if (onDraftStateChange_) onDraftStateChange_(false, false);
  for (const auto& editor : editors_) editor->appear();
}

void NativeModelRoutingModel::rowReported(const std::string& id, bool dirty, bool saving) {
  draftStates_[id] = {dirty, saving};
  bool unsaved = false;
  bool busy = false;
  for (const auto& [task, state] : draftStates_) {
    unsaved = unsaved || state.first;
    busy = busy || state.second;
  }
  if (onDraftStateChange_) onDraftStateChange_(unsaved, busy);
}

// The store announces a change before making it: the rows compare their
// drafts with the new settings one turn later, once for everything changed
// meanwhile.
void NativeModelRoutingModel::storeWillChange() {
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    for (const auto& editor : editors_) editor->settingsChanged();
    changed();
  });
}

void NativeModelRoutingModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

}  // namespace kw
