#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "store/NativeFirstRunStore.h"
#include "support/async/Sleep.h"
#include "support/json/JSON.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the move-in and the first-run models see it: a reading the
// test edits through `change` (the will-change signal goes first, as the
// store sends it), onboarding operations that each take 100 ms of virtual
// time and then run the test's script for their name, page commands with
// scripted answers, and one log of everything asked, in order.
class FakeFirstRunStore final : public NativeFirstRunStore, public NativePageCommands {
 public:
  using Script = std::function<void(NativeFirstRunReading&)>;

  NativeFirstRunReading state;
  // Runs after the operation's wait, keyed by its log entry ("chapter movein",
  // "consent", "check", "check after unknown", "recover", "prepare
  // recording", "prepare paused", "complete", "refresh onboarding",
  // "reconcile", "address", "occupation", "welcome seen").
  std::map<std::string, Script> scripts;
  // What reconcile and the answers return.
  bool reconcileResult = true;
  bool addressResult = true;
  bool occupationResult = true;
  std::map<std::string, JSONValue> answers;
  std::map<std::string, std::exception_ptr> failures;
  std::vector<std::string> log;
  std::vector<std::pair<std::optional<std::string>, std::string>> steps;
  bool previewInstalled = false;

  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit(state);
  }

  // A view at `chapter` with the given parts; the rest is absent.
  static OnboardingView view(OnboardingView::Chapter chapter) {
    OnboardingView v;
    v.generation = "g";
    v.revision = 1;
    v.chapter = chapter;
    return v;
  }
  static OnboardingView::Health health() { return {"h1", "c1", 1, 2}; }
  static OnboardingView::Welcome welcome(std::string id = "w1", std::string text = "欢迎回家") {
    return {std::move(id), std::move(text), std::nullopt, true};
  }

  NativeFirstRunReading firstRunReading() const override { return state; }
  void setError(std::optional<std::string> text) override {
    log.push_back(text ? "error " + *text : "clear error");
    change([&](NativeFirstRunReading& s) { s.error = std::move(text); });
  }

  Task<void> setOnboardingChapter(std::string chapter) override {
    auto op = operation("chapter " + chapter, [chapter](NativeFirstRunReading& s) {
      if (s.onboardingState) s.onboardingState->chapter = OnboardingView::chapterNamed(chapter);
    });
    co_await op;
  }
  Task<void> setModelSharingConsent(bool enabled) override {
    auto op = operation("consent", [enabled](NativeFirstRunReading& s) {
      if (!s.modelSharingConsent) s.modelSharingConsent = ModelSharingConsent{"g", 1, false};
      s.modelSharingConsent->enabled = enabled;
    });
    co_await op;
  }
  Task<void> checkOnboardingBackend() override {
    auto op = operation("check", giveHealth);
    co_await op;
  }
  Task<void> startNewOnboardingBackendCheckAfterUnknown() override {
    auto op = operation("check after unknown", giveHealth);
    co_await op;
  }
  Task<void> recoverOnboardingBackend() override {
    auto op = operation("recover", giveHealth);
    co_await op;
  }
  Task<void> prepareOnboarding(bool observe) override {
    auto op = operation(observe ? "prepare recording" : "prepare paused", [](NativeFirstRunReading& s) {
      if (s.onboardingState) s.onboardingState->welcome = welcome();
    });
    co_await op;
  }
  Task<void> completeOnboarding() override {
    auto op = operation("complete", [](NativeFirstRunReading& s) {
      if (s.onboardingState) s.onboardingState->completedAt = 42;
    });
    co_await op;
  }
  Task<void> refreshOnboarding() override {
    auto op = operation("refresh onboarding", nullptr);
    co_await op;
  }

  ObserverSubscription onFirstRunWillChange(std::function<void()> observer) override {
    return willChange_.subscribe(std::move(observer));
  }
  NativePageCommands& pageCommands() override { return *this; }
  Task<bool> reconcileFirstRun() override {
    auto op = operation("reconcile", nullptr, &NativeFirstRunReading::reconcilingFirstRun);
    co_await op;
    co_return reconcileResult;
  }
  Task<bool> answerOnboardingAddress(std::string value) override {
    auto op = operation("address " + value, nullptr);
    co_await op;
    co_return addressResult;
  }
  Task<bool> answerOnboardingOccupation(std::optional<std::vector<std::string>> categories,
                                        std::optional<std::string> other, std::string source) override {
    std::string entry = "occupation";
    entry +=
        categories ? " " + writeJSON(JSONValue(JSONValue::Array(categories->begin(), categories->end()))) : " none";
    entry += other ? " other=" + *other : " no-other";
    entry += " " + source;
    auto op = operation(entry, nullptr);
    co_await op;
    co_return occupationResult;
  }
  Task<void> onboardingWelcomeDidAppear(std::string welcomeId) override {
    auto op = operation("welcome seen " + welcomeId, nullptr);
    co_await op;
  }
  void selectFirstRunLanguage(const std::string& language) override { log.push_back("language " + language); }
  void finishFirstRunMeeting() override {
    log.push_back("finish meeting");
    change([](NativeFirstRunReading& s) {
      s.showsFirstRunMeeting = false;
      s.error.reset();
    });
  }
  void setFirstRunMeetingVisible(bool visible) override {
    log.push_back(visible ? "meeting visible" : "meeting hidden");
    state.firstRunMeetingVisible = visible;
  }
  bool stopVoicePreview() override {
    if (!previewInstalled) return false;
    log.push_back("stop preview");
    return true;
  }
  void showOnboardingStep(const std::optional<std::string>& step, std::string_view result) override {
    steps.emplace_back(step, std::string(result));
  }
  void setWorkbenchTab(NativeWorkbenchTab tab) override {
    log.push_back(tab == NativeWorkbenchTab::todo ? "tab todo" : "tab other");
  }

  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    log.push_back(name + " " + writeJSON(JSONValue(std::move(params))));
    co_await sleep(std::chrono::milliseconds(100));
    if (auto failure = failures.find(name); failure != failures.end()) std::rethrow_exception(failure->second);
    auto answer = answers.find(name);
    co_return answer != answers.end() ? answer->second : JSONValue(JSONValue::Object{});
  }
  Task<void> refresh(bool) override {
    log.push_back("refresh");
    co_await sleep(std::chrono::milliseconds(100));
  }
  void showError(const std::exception_ptr&, const std::string& stage) override { log.push_back("show error " + stage); }

 private:
  static void giveHealth(NativeFirstRunReading& s) {
    if (s.onboardingState) s.onboardingState->backendHealth = health();
  }

  // Logs `name`, holds the busy flag for 100 ms of virtual time, then runs
  // the test's script for the name when there is one, else `effect`.
  Task<void> operation(std::string name, Script effect,
                       bool NativeFirstRunReading::*busy = &NativeFirstRunReading::onboardingBusy) {
    log.push_back(name);
    change([&](NativeFirstRunReading& s) { s.*busy = true; });
    co_await sleep(std::chrono::milliseconds(100));
    change([&](NativeFirstRunReading& s) {
      s.*busy = false;
      if (auto script = scripts.find(name); script != scripts.end()) {
        script->second(s);
      } else if (effect) {
        effect(s);
      }
    });
  }

  WillChangeSignal willChange_;
};

}  // namespace kw::testing
