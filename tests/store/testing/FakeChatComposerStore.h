#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "store/NativeChatComposerStore.h"
#include "support/async/Sleep.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the composer sees it: a reading the test edits through
// `change` (the will-change signal first, as the store does), the real
// composition of the chat text, a send that answers `sendAnswers` in turn
// after `sendDelay` (true once they run out), a consent update that takes
// `consentDelay`, and records of everything the composer asked for.
class FakeChatComposerStore final : public NativeChatComposerStore, public NativePageCommands {
 public:
  NativeChatComposerReading reading;
  std::vector<bool> sendAnswers;
  std::chrono::milliseconds sendDelay{100};
  std::chrono::milliseconds consentDelay{100};
  // Commands that fail with this text instead of answering.
  std::optional<std::string> commandFailure;

  std::vector<std::string> sent;
  std::vector<std::string> commands;
  std::vector<std::pair<std::string, std::string>> errors;  // message, stage
  std::vector<NativeSettingsRow> openedSettings;
  std::vector<std::optional<NativeComposerFrame>> frames;
  int cancels = 0;
  int consentUpdates = 0;
  int sendHooks = 0;

  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit(reading);
  }

  std::optional<NativeComposerFrame> frame() const { return frames.empty() ? std::nullopt : frames.back(); }

  NativeChatComposerReading chatComposerReading() const override { return reading; }
  ObserverSubscription onChatComposerWillChange(std::function<void()> observer) override {
    return willChange_.subscribe(std::move(observer));
  }
  bool brannockVisible() const override { return reading.brannockVisible; }
  NativePageCommands& pageCommands() override { return *this; }

  void setChatDraft(std::string draft) override {
    change([&](NativeChatComposerReading& r) { r.chatDraft = std::move(draft); });
  }
  void setChatReference(std::optional<NativeChatReference> reference) override {
    change([&](NativeChatComposerReading& r) { r.chatReference = std::move(reference); });
  }
  void setChatFailureCode(std::optional<std::string> failure) override {
    change([&](NativeChatComposerReading& r) { r.chatFailureCode = std::move(failure); });
  }
  std::string composerChatText(std::string_view draft) const override {
    return nativeComposerChatText(draft, reading.chatReference, reading.dataGeneration);
  }
  // Refuses as the store does: without a connection it publishes
  // "backend_not_connected"; a missing consent gets the backend's code.
  Task<bool> sendComposerChat(std::string text) override {
    sent.push_back(text);
    if (!reading.isConnected) {
      setChatFailureCode("backend_not_connected");
      co_return false;
    }
    co_await sleep(sendDelay);
    bool ok = true;
    if (!sendAnswers.empty()) {
      ok = sendAnswers.front();
      sendAnswers.erase(sendAnswers.begin());
    }
    if (!ok && reading.modelSharingConsent && !reading.modelSharingConsent->enabled) {
      setChatFailureCode("model_sharing_not_authorized");
    }
    co_return ok;
  }
  Task<void> cancelChat() override {
    ++cancels;
    co_return;
  }
  // Guards as the store does: nothing while an update runs.
  Task<void> setModelSharingConsent(bool enabled) override {
    if (!reading.modelSharingConsent || reading.onboardingBusy) co_return;
    ++consentUpdates;
    change([](NativeChatComposerReading& r) { r.onboardingBusy = true; });
    co_await sleep(consentDelay);
    change([&](NativeChatComposerReading& r) {
      r.modelSharingConsent->enabled = enabled;
      ++r.modelSharingConsent->revision;
      r.onboardingBusy = false;
    });
  }
  void composerSendStarted() override { ++sendHooks; }
  void openSettings(NativeSettingsRow row) override { openedSettings.push_back(row); }
  void setComposerSendFrame(std::optional<NativeComposerFrame> frame) override { frames.push_back(frame); }

  Task<JSONValue> invoke(std::string name, JSONValue::Object) override {
    commands.push_back(name);
    if (commandFailure) throw std::runtime_error(*commandFailure);
    if (name == "voice.record.start") change([](NativeChatComposerReading& r) { r.recording = true; });
    if (name == "voice.record.stop") change([](NativeChatComposerReading& r) { r.recording = false; });
    co_return JSONValue(JSONValue::Object{});
  }
  Task<void> refresh(bool) override { co_return; }
  void showError(const std::exception_ptr& error, const std::string& stage) override {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      errors.emplace_back(e.what(), stage);
    }
  }

 private:
  WillChangeSignal willChange_;
};

}  // namespace kw::testing
