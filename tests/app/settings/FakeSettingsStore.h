#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "store/NativeSettingsStore.h"
#include "support/async/Sleep.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the settings window sees it: a reading the test edits
// through `change` (the will-change signal first, as the store does), a
// real workbench navigation, and a settings patch that merges the way the
// store does (a section member by member) after a short wait, or refuses
// when `refuse` holds the failure. Every patch, command and analytics event
// is recorded, and every error shown with its stage.
class FakeSettingsStore final : public NativeSettingsStore, public NativePageCommands {
 public:
  struct Call {
    std::string name;
    JSONValue params;
  };

  NativeSettingsReading reading;
  NativeWorkbenchNavigation navigation;
  std::vector<JSONValue::Object> patches;
  std::vector<Call> calls;
  std::vector<std::pair<std::string, JSONValue>> events;
  std::vector<std::string> errorStages;
  // The failure the next patches meet; none: they are taken.
  std::optional<std::string> refuse;
  // What "voice.preview.status" answers.
  std::string previewStatus = "idle";
  std::chrono::milliseconds patchDelay{10};
  // Answers of other commands by name, after the command's wait; one that
  // throws fails its command. Commands without one answer null.
  std::map<std::string, std::function<JSONValue(const JSONValue::Object&)>> answers;
  // How long a command takes, by name; 5 ms for those not listed.
  std::map<std::string, std::chrono::milliseconds> commandDelays;
  int errorsCleared = 0;

  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit(reading);
  }

  std::vector<std::string> callNames() const {
    std::vector<std::string> names;
    for (const Call& call : calls) names.push_back(call.name);
    return names;
  }
  std::vector<std::string> screens() const {
    std::vector<std::string> found;
    for (const auto& [event, properties] : events) {
      if (event == "screen_viewed") found.push_back(properties.text("screen", ""));
    }
    return found;
  }

  NativeSettingsReading settingsReading() const override { return reading; }
  ObserverSubscription onSettingsWillChange(std::function<void()> observer) override {
    return willChange_.subscribe(std::move(observer));
  }
  Task<void> patchSettings(JSONValue::Object patch, std::optional<std::string>) override {
    patches.push_back(patch);
    co_await sleep(patchDelay);
    if (refuse) {
      errorStages.push_back("patch_settings");
      co_return;
    }
    change([&](NativeSettingsReading& r) {
      JSONValue::Object merged = r.settings.dictionary();
      for (auto& [key, value] : patch) {
        JSONValue* current = nullptr;
        if (auto found = merged.find(key); found != merged.end()) current = &found->second;
        if (value.isObject() && current && current->isObject()) {
          for (auto& [member, inner] : value.dictionary()) (*current->mutableObject())[member] = inner;
        } else {
          merged[key] = value;
        }
      }
      r.settings = JSONValue(std::move(merged));
    });
  }
  NativePageCommands& pageCommands() override { return *this; }
  void clearError() override {
    ++errorsCleared;
    change([](NativeSettingsReading& r) { r.error.reset(); });
  }
  NativeWorkbenchNavigation& workbenchNavigation() override { return navigation; }
  void captureAnalytics(std::string_view event, JSONValue::Object properties) override {
    events.emplace_back(std::string(event), JSONValue(std::move(properties)));
  }

  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    calls.push_back({name, JSONValue(params)});
    const auto found = commandDelays.find(name);
    const std::chrono::milliseconds delay = found != commandDelays.end() ? found->second : std::chrono::milliseconds(5);
    co_await sleep(delay);
    if (const auto answer = answers.find(name); answer != answers.end()) co_return answer->second(params);
    if (name == "voice.preview.status" || name == "voice.preview.stop") {
      co_return JSONValue::object({{"status", JSONValue(name == "voice.preview.stop" ? "idle" : previewStatus)}});
    }
    if (name == "voice.preview") throw std::runtime_error("local_voice_unavailable");
    co_return JSONValue();
  }
  Task<void> refresh(bool) override { co_return; }
  void showError(const std::exception_ptr& error, const std::string& stage) override {
    errorStages.push_back(stage);
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      change([&](NativeSettingsReading& r) { r.error = e.what(); });
    } catch (...) {
    }
  }

 private:
  WillChangeSignal willChange_;
};

}  // namespace kw::testing
