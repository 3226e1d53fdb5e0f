#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/NativeChatComposerStore.h"
#include "store/NativeChatPageStore.h"
#include "tests/store/testing/FakeChatComposerStore.h"
#include "tests/store/testing/FakeChatPageStore.h"

namespace kw::testing {

// The program's store as the chat page and its composer both see it: the
// page's fake and the composer's fake side by side. Both readings say
// whether the chat page is in front and a backend is connected: `show`
// keeps them together. The page's reads and the composer's commands go to
// the page's fake.
class FakeChatStores final : public NativeChatPageStore, public NativeChatComposerStore {
 public:
  FakeChatPageStore page;
  FakeChatComposerStore composer;

  FakeChatStores() { show(true, true); }

  void show(bool visible, bool connected) {
    page.change([&](NativeChatPageReading& r) {
      r.brannockVisible = visible;
      r.isConnected = connected;
    });
    composer.change([&](NativeChatComposerReading& r) {
      r.brannockVisible = visible;
      r.isConnected = connected;
    });
  }

  // Both.
  NativePageCommands& pageCommands() override { return page; }

  // The page's.
  NativeChatPageReading chatPageReading() const override { return page.chatPageReading(); }
  ObserverSubscription onChatPageWillChange(std::function<void()> observer) override {
    return page.onChatPageWillChange(std::move(observer));
  }
  void clearComposerSendFrame() override {
    page.clearComposerSendFrame();
    composer.setComposerSendFrame(std::nullopt);
  }
  void clearChatReveal() override { page.clearChatReveal(); }
  void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                     std::string_view stage) override {
    page.recordFailure(level, event, error, stage);
  }

  // The composer's.
  NativeChatComposerReading chatComposerReading() const override { return composer.chatComposerReading(); }
  ObserverSubscription onChatComposerWillChange(std::function<void()> observer) override {
    return composer.onChatComposerWillChange(std::move(observer));
  }
  bool brannockVisible() const override { return composer.brannockVisible(); }
  void setChatDraft(std::string draft) override { composer.setChatDraft(std::move(draft)); }
  void setChatReference(std::optional<NativeChatReference> reference) override {
    composer.setChatReference(std::move(reference));
  }
  void setChatFailureCode(std::optional<std::string> failure) override {
    composer.setChatFailureCode(std::move(failure));
  }
  std::string composerChatText(std::string_view draft) const override { return composer.composerChatText(draft); }
  Task<bool> sendComposerChat(std::string text) override { return composer.sendComposerChat(std::move(text)); }
  Task<void> cancelChat() override { return composer.cancelChat(); }
  Task<void> setModelSharingConsent(bool enabled) override { return composer.setModelSharingConsent(enabled); }
  void composerSendStarted() override { composer.composerSendStarted(); }
  void openSettings(NativeSettingsRow row) override { composer.openSettings(row); }
  void setComposerSendFrame(std::optional<NativeComposerFrame> frame) override {
    composer.setComposerSendFrame(frame);
  }
};

}  // namespace kw::testing
