#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/NativeConnectionStore.h"
#include "support/async/Sleep.h"
#include "support/json/JSON.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the connect step's models see it. The test edits the
// reading through `change` (the will-change signal goes first, as the
// store sends it). Every operation is logged when it is asked for, with no
// guard of its own, so the log shows what the models asked; it then holds
// `connectionBusy` for 100 ms of virtual time and runs the test's script
// for its first word ("prepare", "request", "complete", "cancel", "import",
// "resume", "abort"), else its default effect. Commands answer after 100 ms
// with the test's failure or answer for their name.
class FakeConnectionStore final : public NativeConnectionStore, public NativePageCommands {
 public:
  using Script = std::function<void(NativeConnectionReading&)>;
  static constexpr auto operationTime = std::chrono::milliseconds(100);

  NativeConnectionReading state;
  std::map<std::string, Script> scripts;
  // What the folder panel gives; none: cancelled.
  std::optional<std::filesystem::path> chosenFolder;
  std::map<std::string, JSONValue> answers;
  std::map<std::string, std::exception_ptr> failures;
  std::vector<std::string> log;

  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit(state);
  }

  // Entries of the log that begin with `prefix`.
  int count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& entry : log) n += entry.starts_with(prefix) ? 1 : 0;
    return n;
  }

  NativeConnectionReading connectionReading() const override { return state; }
  ObserverSubscription onConnectionWillChange(std::function<void()> observer) override {
    return willChange_.subscribe(std::move(observer));
  }
  NativePageCommands& pageCommands() override { return *this; }
  void setError(std::optional<std::string> text) override {
    log.push_back(text ? "error " + *text : "clear error");
    change([&](NativeConnectionReading& s) { s.error = std::move(text); });
  }

  Task<void> initializeEmptyBackendProfile() override {
    auto op = operation("prepare", "prepare", [](NativeConnectionReading& s) { s.inactiveProfile = false; });
    co_await op;
  }
  Task<void> requestBackendPairing(std::string endpoint, std::string challengeId, std::string code,
                                   std::string label) override {
    auto op = operation("request", "request " + endpoint + " " + challengeId + " " + code + " [" + label + "]",
                        [](NativeConnectionReading& s) { s.pendingPairingID = "req-1"; });
    co_await op;
  }
  // Not approved yet, unless a script says otherwise.
  Task<void> completeBackendPairing() override {
    auto op = operation("complete", "complete", nullptr);
    co_await op;
  }
  Task<void> cancelBackendPairing() override {
    auto op = operation("cancel", "cancel", [](NativeConnectionReading& s) {
      s.pendingPairingID.reset();
      s.lastPairingRejection.reset();
    });
    co_await op;
  }
  Task<std::optional<std::filesystem::path>> chooseLegacyProfile() override {
    log.push_back("choose");
    co_await sleep(operationTime);
    co_return chosenFolder;
  }
  Task<void> importLegacyProfile(std::filesystem::path source, bool replace) override {
    auto op = operation("import", "import " + source.string() + (replace ? " replace" : " keep"), nullptr);
    co_await op;
  }
  Task<void> resumeProfileImport() override {
    auto op = operation("resume", "resume", nullptr);
    co_await op;
  }
  Task<void> abortProfileImport() override {
    auto op = operation("abort", "abort", [](NativeConnectionReading& s) { s.pendingProfileImport.reset(); });
    co_await op;
  }

  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    log.push_back(name + " " + writeJSON(JSONValue(std::move(params))));
    co_await sleep(operationTime);
    if (auto failure = failures.find(name); failure != failures.end()) std::rethrow_exception(failure->second);
    auto answer = answers.find(name);
    co_return answer != answers.end() ? answer->second : JSONValue(JSONValue::Object{});
  }
  Task<void> refresh(bool) override {
    log.push_back("refresh");
    co_await sleep(operationTime);
  }
  void showError(const std::exception_ptr&, const std::string& stage) override {
    log.push_back("show error " + stage);
    change([](NativeConnectionReading& s) { s.error = "command_failed"; });
  }

 private:
  Task<void> operation(std::string script, std::string entry, Script effect) {
    log.push_back(std::move(entry));
    change([](NativeConnectionReading& s) { s.connectionBusy = true; });
    co_await sleep(operationTime);
    change([&](NativeConnectionReading& s) {
      s.connectionBusy = false;
      if (auto found = scripts.find(script); found != scripts.end()) {
        found->second(s);
      } else if (effect) {
        effect(s);
      }
    });
  }

  WillChangeSignal willChange_;
};

}  // namespace kw::testing
