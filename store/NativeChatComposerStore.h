#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "backend/session/OnboardingConsentRecords.h"
#include "store/NativePageCommands.h"
#include "store/navigation/NativeChatReference.h"
#include "store/navigation/NativeSettingsRow.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"

namespace kw {

// The frame of the composer's send button in the workbench window: Qt window
// coordinates (top-left origin, logical pixels, relative to the top-level
// window), so that a click at its midpoint lands on the button.
struct NativeComposerFrame {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const NativeComposerFrame&, const NativeComposerFrame&) = default;
};

// The text one chat message sends for the composer's `draft`: the draft
// trimmed of blanks and line breaks, after the attached reference's lines
// when there is one. Throws a NativeError with the message, in the current
// language, "引用已过期，请重新选择" for a reference of another data
// generation than `dataGeneration`, and "消息与引用合计不能超过 12000 字符"
// when the whole text passes 12000 UTF-16 units: nothing is ever cut.
std::string nativeComposerChatText(std::string_view draft, const std::optional<NativeChatReference>& reference,
                                   std::int64_t dataGeneration);

// What the chat composer reads of the store and its navigation at one moment.
struct NativeChatComposerReading {
  std::string chatDraft;
  // A chat turn (or another blocking operation) runs.
  bool isBusy = false;
  bool isConnected = false;
  // The backend's record of the user's sharing answer; none until known.
  std::optional<ModelSharingConsent> modelSharingConsent;
  // A consent update or another onboarding step runs.
  bool onboardingBusy = false;
  // The last send's failure: a backend code or an error's message.
  std::optional<std::string> chatFailureCode;
  std::int64_t dataGeneration = 0;
  // The workbench window is visible and shows the chat page.
  bool brannockVisible = false;
  // A push-to-talk recording runs.
  bool recording = false;
  std::optional<NativeChatReference> chatReference;
  // The edition binds to a self-hosted backend: no privacy-policy link.
  bool selfHostedEdition = false;

  friend bool operator==(const NativeChatComposerReading&, const NativeChatComposerReading&) = default;
};

// The store as the chat composer and its send anchor see it. The store
// implements it; tests drive the composer with a fake. Main executor only.
class NativeChatComposerStore {
 public:
  virtual ~NativeChatComposerStore() = default;

  virtual NativeChatComposerReading chatComposerReading() const = 0;
  // Sent before any field of the reading changes.
  [[nodiscard]] virtual ObserverSubscription onChatComposerWillChange(std::function<void()> observer) = 0;
  // The workbench window is visible and shows the chat page; what the send
  // anchor asks at each recomputation.
  virtual bool brannockVisible() const = 0;
  // The command bus, for the push-to-talk commands, and the error display.
  virtual NativePageCommands& pageCommands() = 0;

  // The field's text, of any length.
  virtual void setChatDraft(std::string draft) = 0;
  virtual void setChatReference(std::optional<NativeChatReference> reference) = 0;
  // Shows a failure of the composer's own checks in the failure line.
  virtual void setChatFailureCode(std::optional<std::string> failure) = 0;
  // The text to send for `draft`, the attached reference quoted; throws a
  // NativeError for an expired reference or a text over the limit.
  virtual std::string composerChatText(std::string_view draft) const = 0;
  // Sends `text` as the workbench's chat turn (not spoken, no suggestion);
  // true when the turn was accepted.
  virtual Task<bool> sendComposerChat(std::string text) = 0;
  virtual Task<void> cancelChat() = 0;
  virtual Task<void> setModelSharingConsent(bool enabled) = 0;
  // Runs the store's hook for a send that starts, when one is installed.
  virtual void composerSendStarted() = 0;
  // Opens the settings window at the row's pane with the row in focus.
  virtual void openSettings(NativeSettingsRow row) = 0;
  // Publishes where the send button is, or none.
  virtual void setComposerSendFrame(std::optional<NativeComposerFrame> frame) = 0;
};

}  // namespace kw
