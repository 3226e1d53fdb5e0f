#pragma once

#include <string>
#include <vector>

#include "store/NativeWorkbenchStore.h"
#include "support/json/JSON.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the workbench window sees it, for views under test: a state
// the test edits through `change` (the will-change signal first, as the
// store sends it), commands that answer {} at once, and a log of what the
// window asked for.
class WorkbenchTestStore final : public NativeWorkbenchStore {
 public:
  NativeWorkbenchState state;
  NativeWorkbenchNavigation navigation;
  std::vector<std::string> log;
  bool reviewOpened = false;

  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit(state);
  }

  NativeWorkbenchState workbenchState() const override { return state; }
  ObserverSubscription onWorkbenchWillChange(std::function<void()> observer) override {
    return willChange_.subscribe(std::move(observer));
  }
  NativeWorkbenchNavigation& workbenchNavigation() override { return navigation; }
  void clearError() override {
    log.push_back("clear error");
    change([](NativeWorkbenchState& s) { s.error.reset(); });
  }
  void endOccupationAfterImport() override {
    change([](NativeWorkbenchState& s) { s.occupationAfterImport = false; });
  }
  void setWorkbenchTab(NativeWorkbenchTab tab) override {
    if (tab == navigation.tab().get() || navigation.detailBusy().get()) return;
    navigation.setTab(tab);
  }
  void openReview() override { reviewOpened = true; }
  void captureAnalytics(std::string_view event, JSONValue::Object properties) override {
    log.push_back(std::string(event) + " " + writeJSON(JSONValue(std::move(properties))));
  }
  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    log.push_back(name + " " + writeJSON(JSONValue(std::move(params))));
    co_return JSONValue(JSONValue::Object{});
  }
  Task<void> refresh(bool invalidateWorkspace) override {
    log.push_back("refresh");
    co_return;
  }
  void showError(const std::exception_ptr&, const std::string& stage) override { log.push_back("show error " + stage); }

 private:
  WillChangeSignal willChange_;
};

}  // namespace kw::testing
