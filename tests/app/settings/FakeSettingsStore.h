#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "store/NativeSettingsStore.h"
#include "tests/app/settings/FakeDeviceControl.h"
#include "support/async/Sleep.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the settings window sees it: a reading the test edits
// through `change` (the will-change signal first, as the store does), a
// real workbench navigation, and a settings patch that merges the way the
// store does (a section member by member) after a short wait, or refuses
// when `refuse` holds the failure (published as the store's error). Every
// patch, command, analytics event and failure line is recorded, and every
// error shown with its stage; a command named in `failing` fails with its
// code.
class FakeSettingsStore final : public NativeSettingsStore, public NativePageCommands {
 public:
  struct Call {
    std::string name;
    JSONValue params;
  };
  struct Failure {
    std::string level;
    std::string event;
    std::string code;
    std::string stage;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  NativeSettingsReading reading;
  NativeWorkbenchNavigation navigation;
  std::vector<JSONValue::Object> patches;
  std::vector<Call> calls;
  std::vector<std::pair<std::string, JSONValue>> events;
  std::vector<std::string> errorStages;
  std::vector<Failure> failures;
  // Command name to the failure it meets.
  std::map<std::string, std::string> failing;
  std::chrono::milliseconds commandDelay{5};
  // The failure the next patches meet; none: they are taken.
  std::optional<std::string> refuse;
  // What "voice.preview.status" answers.
  std::string previewStatus = "idle";
  std::chrono::milliseconds patchDelay{10};
  // The account's devices; the control is handed out only while
  // `reading.connected`.
  std::shared_ptr<FakeDeviceControl> deviceControl = std::make_shared<FakeDeviceControl>();
  // Answers of other commands by name, after the command's wait; one that
  // throws fails its command. Commands without one answer null.
  std::map<std::string, std::function<JSONValue(const JSONValue::Object&)>> answers;
  // How long a command takes, by name; 5 ms for those not listed.
  std::map<std::string, std::chrono::milliseconds> commandDelays;
  int errorsCleared = 0;
  // Checks a patch as the store's preferences would; one that throws is
  // refused with its message, as `refuse` does.
  std::function<void(const JSONValue::Object&)> validate;
  // The records pane's other writes, in order: "notice" for the foreground
  // notice marked shown, "patch" for every settings patch, "choose" for a
  // folder asked for, "import <folder> <replace>", "calendar <on>" and
  // "calendar <id> <included>".
  std::vector<std::string> actions;
  // What the next folder choices answer, after `patchDelay`.
  std::optional<std::filesystem::path> chosenFolder;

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
    actions.push_back("patch");
    co_await sleep(patchDelay);
    std::optional<std::string> refused = refuse;
    if (validate && !refused) {
      try {
        validate(patch);
      } catch (const std::exception& e) {
        refused = e.what();
      }
    }
    if (refused) {
      errorStages.push_back("patch_settings");
      const std::string code = *refused;
      change([&](NativeSettingsReading& r) { r.error = code; });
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
      r.error.reset();
    });
  }
  NativePageCommands& pageCommands() override { return *this; }
  void clearError() override {
    ++errorsCleared;
    if (reading.error) change([](NativeSettingsReading& r) { r.error.reset(); });
  }
  NativeWorkbenchNavigation& workbenchNavigation() override { return navigation; }
  void captureAnalytics(std::string_view event, JSONValue::Object properties) override {
    events.emplace_back(std::string(event), JSONValue(std::move(properties)));
  }

  Task<std::shared_ptr<NativeDeviceControl>> companionDeviceControl() override {
    if (!reading.connected) throw BackendFailure("backend_not_connected");
    co_return deviceControl;
  }
  // As the store does: this computer's own id also ends the connection.
  Task<void> revokeDeviceConnection(std::string deviceID) override {
    auto controlling = companionDeviceControl();
    std::shared_ptr<NativeDeviceControl> control = co_await controlling;
    auto revoking = deviceControl->revoke(deviceID);
    co_await revoking;
    if (deviceID == control->credential().deviceID) change([](NativeSettingsReading& r) { r.connected = false; });
  }

  void markForegroundNoticeShown() override { actions.push_back("notice"); }
  Task<std::optional<std::filesystem::path>> chooseLegacyProfile() override {
    actions.push_back("choose");
    co_await sleep(patchDelay);
    co_return chosenFolder;
  }
  Task<void> importLegacyProfile(std::filesystem::path source, bool replace) override {
    actions.push_back("import " + source.string() + (replace ? " true" : " false"));
    co_return;
  }
  // As the importer does: the switch turns on at once (access granted),
  // and a calendar is included only while it is on.
  Task<void> setCalendarImportEnabled(bool enabled) override {
    actions.push_back(std::string("calendar ") + (enabled ? "true" : "false"));
    co_await sleep(patchDelay);
    if (!reading.calendar) co_return;
    change([&](NativeSettingsReading& r) {
      r.calendar->enabled = enabled;
      if (!enabled) {
        r.calendar->calendars.clear();
        r.calendar->notice.reset();
      }
    });
  }
  Task<void> selectCalendar(std::string id, bool included) override {
    actions.push_back("calendar " + id + (included ? " true" : " false"));
    co_await sleep(patchDelay);
    if (!reading.calendar || !reading.calendar->enabled) co_return;
    change([&](NativeSettingsReading& r) {
      if (included) {
        r.calendar->included.insert(id);
      } else {
        r.calendar->included.erase(id);
      }
    });
  }

  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    calls.push_back({name, JSONValue(params)});
    const auto found = commandDelays.find(name);
    co_await sleep(found != commandDelays.end() ? found->second : commandDelay);
    if (auto failure = failing.find(name); failure != failing.end()) throw std::runtime_error(failure->second);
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
  void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                     std::string_view stage) override {
    std::string code;
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      code = e.what();
    } catch (...) {
    }
    failures.push_back({std::string(level), std::string(event), code, std::string(stage)});
  }

 private:
  WillChangeSignal willChange_;
};

}  // namespace kw::testing
