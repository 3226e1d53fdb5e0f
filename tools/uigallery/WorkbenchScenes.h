#pragma once

#include <functional>
#include <string>
#include <vector>

#include "store/NativeWorkbenchStore.h"

namespace kw {

// One picture of the workbench window: the real window content over a
// store in the state the scene sets, at the window's first size.
struct WorkbenchGalleryScene {
  std::string name;
  int height = 640;
  std::function<void(NativeWorkbenchState&, NativeWorkbenchNavigation&)> prepare;
};

// Every workbench scene, in the order the gallery draws them.
const std::vector<WorkbenchGalleryScene>& workbenchGalleryScenes();

// The store the scenes show: the state they set, commands that answer {}.
class GalleryWorkbenchStore final : public NativeWorkbenchStore {
 public:
  NativeWorkbenchState state;
  NativeWorkbenchNavigation navigation;

  NativeWorkbenchState workbenchState() const override { return state; }
  ObserverSubscription onWorkbenchWillChange(std::function<void()> observer) override;
  NativeWorkbenchNavigation& workbenchNavigation() override { return navigation; }
  void clearError() override {}
  void endOccupationAfterImport() override {}
  void setWorkbenchTab(NativeWorkbenchTab tab) override { navigation.setTab(tab); }
  void openReview() override {}
  void captureAnalytics(std::string_view, JSONValue::Object) override {}
  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override;
  Task<void> refresh(bool invalidateWorkspace) override;
  void showError(const std::exception_ptr&, const std::string&) override {}

 private:
  WillChangeSignal willChange_;
};

}  // namespace kw
