#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/devtools/NativeDeveloperStore.h"
#include "support/async/Sleep.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the developer tools see it. Commands are recorded and
// answered after a wait (by `answers`, else null; one named in `failing`
// fails with that code, shown with its stage as the store does); a
// settings patch merges the "debug" section after a wait, or is refused;
// the diagnostics document comes from `diagnostics` after its own wait;
// export and clear do what the test sets.
class FakeDeveloperStore final : public NativeDeveloperStore, public NativePageCommands {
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

  std::vector<Call> calls;
  std::map<std::string, std::function<JSONValue(const JSONValue::Object&)>> answers;
  std::map<std::string, std::string> failing;
  std::map<std::string, std::chrono::milliseconds> commandDelays;
  std::chrono::milliseconds commandDelay{5};
  std::vector<std::pair<std::string, std::string>> errors;  // stage, message
  int refreshes = 0;

  JSONValue settingsDocument = JSONValue(JSONValue::Object{});
  JSONValue snapshotDocument = JSONValue(JSONValue::Object{});
  std::string status = "已连接";
  std::optional<Session> session;
  std::vector<JSONValue::Object> patches;
  std::optional<std::string> refusePatches;
  std::chrono::milliseconds patchDelay{10};

  // Level and correlation id of each diagnostics query.
  std::vector<std::pair<std::string, std::string>> queries;
  std::function<JSONValue(const std::string&, const std::string&)> diagnostics = [](const std::string&,
                                                                                     const std::string&) {
    return JSONValue::object({{"client", JSONValue::object({{"entries", JSONValue::array({})}})}});
  };
  std::chrono::milliseconds diagnosticsDelay{20};

  std::vector<JSONValue> exported;
  // true: written; false: cancelled; none: the write fails.
  std::optional<bool> exportOutcome = true;
  int clears = 0;
  bool clearFails = false;
  int reveals = 0;
  int folderOpenings = 0;
  std::vector<Failure> failures;

  std::vector<std::string> callNames() const {
    std::vector<std::string> names;
    for (const Call& call : calls) names.push_back(call.name);
    return names;
  }
  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit();
  }

  // --- NativeDeveloperStore ---
  NativePageCommands& pageCommands() override { return *this; }
  ObserverSubscription onWillChange(std::function<void()> observer) override {
    return willChange_.subscribe(std::move(observer));
  }
  JSONValue settings() const override { return settingsDocument; }
  JSONValue snapshot() const override { return snapshotDocument; }
  std::string statusLine() const override { return status; }
  std::optional<Session> backendSession() const override { return session; }
  Task<void> patchSettings(JSONValue::Object patch) override {
    patches.push_back(patch);
    co_await sleep(patchDelay);
    if (refusePatches) {
      errors.emplace_back("patch_settings", *refusePatches);
      co_return;
    }
    change([&] {
      JSONValue::Object merged = settingsDocument.dictionary();
      for (auto& [key, value] : patch) {
        auto found = merged.find(key);
        if (value.isObject() && found != merged.end() && found->second.isObject()) {
          for (auto& [member, inner] : value.dictionary()) (*found->second.mutableObject())[member] = inner;
        } else {
          merged[key] = value;
        }
      }
      settingsDocument = JSONValue(std::move(merged));
    });
  }
  Task<JSONValue> diagnosticSnapshot(std::string level, std::string correlationId) override {
    queries.emplace_back(level, correlationId);
    co_await sleep(diagnosticsDelay);
    co_return diagnostics(level, correlationId);
  }
  Task<bool> exportDiagnostics(JSONValue document) override {
    exported.push_back(document);
    co_await sleep(commandDelay);
    if (!exportOutcome) throw std::runtime_error("disk_full");
    co_return *exportOutcome;
  }
  void clearRuntimeLog() override {
    ++clears;
    if (clearFails) throw std::runtime_error("runtime_log_write_failed");
  }
  void revealRuntimeLog() override { ++reveals; }
  void openProfileFolder() override { ++folderOpenings; }
  void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                     std::string_view stage) override {
    failures.push_back({std::string(level), std::string(event), message(error), std::string(stage)});
  }

  // --- NativePageCommands ---
  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    calls.push_back({name, JSONValue(params)});
    const auto delay = commandDelays.find(name);
    co_await sleep(delay != commandDelays.end() ? delay->second : commandDelay);
    if (auto failure = failing.find(name); failure != failing.end()) throw std::runtime_error(failure->second);
    if (auto answer = answers.find(name); answer != answers.end()) co_return answer->second(params);
    co_return JSONValue();
  }
  Task<void> refresh(bool) override {
    ++refreshes;
    co_return;
  }
  void showError(const std::exception_ptr& error, const std::string& stage) override {
    errors.emplace_back(stage, message(error));
  }

 private:
  static std::string message(const std::exception_ptr& error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
    }
    return "";
  }

  WillChangeSignal willChange_;
};

}  // namespace kw::testing
