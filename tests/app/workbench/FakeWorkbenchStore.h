#pragma once

#include <chrono>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "store/NativeWorkbenchStore.h"
#include "support/async/Sleep.h"
#include "support/json/JSON.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the workbench models see it: a state the test edits through
// `change` (which sends the will-change signal first, as the store does),
// scripted command answers, and a log of every command, refresh, error
// and write, in order.
class FakeWorkbenchStore final : public NativeWorkbenchStore {
 public:
  NativeWorkbenchState state;
  NativeWorkbenchNavigation navigation;
  std::map<std::string, JSONValue> answers;
  std::map<std::string, std::exception_ptr> failures;
  std::vector<std::string> log;
  std::vector<std::pair<std::string, JSONValue>> analytics;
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
    log.push_back("end occupation");
    change([](NativeWorkbenchState& s) { s.occupationAfterImport = false; });
  }
  void setWorkbenchTab(NativeWorkbenchTab tab) override {
    if (tab == navigation.tab().get() || navigation.detailBusy().get()) return;
    navigation.setTab(tab);
  }
  void openReview() override { reviewOpened = true; }
  void captureAnalytics(std::string_view event, JSONValue::Object properties) override {
    analytics.emplace_back(std::string(event), JSONValue(std::move(properties)));
  }

  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    log.push_back(name + " " + writeJSON(JSONValue(std::move(params))));
    co_await sleep(std::chrono::milliseconds(100));
    if (auto failure = failures.find(name); failure != failures.end()) std::rethrow_exception(failure->second);
    auto answer = answers.find(name);
    co_return answer != answers.end() ? answer->second : JSONValue(JSONValue::Object{});
  }
  Task<void> refresh(bool invalidateWorkspace) override {
    log.push_back(invalidateWorkspace ? "refresh (invalidating)" : "refresh");
    co_await sleep(std::chrono::milliseconds(100));
  }
  void showError(const std::exception_ptr& error, const std::string& stage) override {
    log.push_back("show error " + stage);
  }

 private:
  WillChangeSignal willChange_;
};

}  // namespace kw::testing
