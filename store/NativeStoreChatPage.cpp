// The chat page's and the composer's narrow views of the store: one reading
// of the fields each draws from, and the writes each makes.
#include "store/NativeStore.h"
#include "support/documents/DistributionRegistry.h"

namespace kw {

NativeChatPageReading NativeStore::chatPageReading() const {
  KW_CHECK_SEQUENCE(sequence_);
  NativeChatPageReading reading;
  reading.isConnected = *isConnected;
  reading.brannockVisible = brannockVisible();
  reading.dataGeneration = *dataGeneration_;
  reading.error = *error_;
  reading.isBusy = *isBusy;
  reading.sentChatRevision = *sentChatRevision;
  reading.sentChatText = sentChatText;
  reading.lastChatTerminalStatus = lastChatTerminalStatus;
  reading.lastReply = *lastReply;
  reading.chatPresenceIntent = *chatPresenceIntent;
  reading.spokenReplyText = *spokenReply.text;
  reading.spokenReplyMain = *spokenReply.main;
  reading.spokenReplyAside = *spokenReply.aside;
  reading.memorySessionID = *memorySessionID;
  reading.workspacePlaybackRevision = *workspacePlaybackRevision;
  reading.snapshot = *snapshot;
  reading.chatInputFocusRequest = *chatInputFocusRequest;
  reading.chatFocusRequest = navigation.chatFocusRequest().get();
  reading.chatReveal = navigation.chatReveal().get();
  reading.canReadAloud = static_cast<bool>(onReadChatText);
  return reading;
}

ObserverSubscription NativeStore::onChatPageWillChange(std::function<void()> observer) {
  KW_CHECK_SEQUENCE(sequence_);
  if (chatPageForwarding_.empty()) {
    auto forward = [this] { chatPageWillChange_.send(); };
    chatPageForwarding_.push_back(willChange_.subscribe(forward));
    chatPageForwarding_.push_back(navigation.onWillChange(forward));
    chatPageForwarding_.push_back(spokenReply.onWillChange(forward));
  }
  return chatPageWillChange_.subscribe(std::move(observer));
}

void NativeStore::clearComposerSendFrame() {
  KW_CHECK_SEQUENCE(sequence_);
  composerSendFrame.reset();
}

void NativeStore::clearChatReveal() {
  KW_CHECK_SEQUENCE(sequence_);
  navigation.setChatReveal(std::nullopt);
}

NativeChatComposerReading NativeStore::chatComposerReading() const {
  KW_CHECK_SEQUENCE(sequence_);
  NativeChatComposerReading reading;
  reading.chatDraft = *chatDraft;
  reading.isBusy = *isBusy;
  reading.isConnected = *isConnected;
  reading.modelSharingConsent = *modelSharingConsent;
  reading.onboardingBusy = *onboardingBusy;
  reading.chatFailureCode = *chatFailureCode;
  reading.dataGeneration = *dataGeneration_;
  reading.brannockVisible = brannockVisible();
  reading.recording = *recording;
  reading.chatReference = navigation.chatReference().get();
  const auto edition = NativeObservability::registryEditions()(environment_.distribution.value_or("local"));
  reading.selfHostedEdition = edition && edition->selfHosted;
  return reading;
}

// The composer reads the store and its navigation, as the page does.
ObserverSubscription NativeStore::onChatComposerWillChange(std::function<void()> observer) {
  return onChatPageWillChange(std::move(observer));
}

void NativeStore::setChatDraft(std::string draft) {
  KW_CHECK_SEQUENCE(sequence_);
  chatDraft.set(std::move(draft));
}

void NativeStore::setChatReference(std::optional<NativeChatReference> reference) {
  KW_CHECK_SEQUENCE(sequence_);
  navigation.setChatReference(std::move(reference));
}

void NativeStore::setChatFailureCode(std::optional<std::string> failure) {
  KW_CHECK_SEQUENCE(sequence_);
  chatFailureCode.set(std::move(failure));
}

Task<bool> NativeStore::sendComposerChat(std::string text) {
  KW_CHECK_SEQUENCE(sequence_);
  auto send = sendChat(std::move(text), "workspace", false);
  co_return co_await send;
}

void NativeStore::composerSendStarted() {
  KW_CHECK_SEQUENCE(sequence_);
  if (onComposerSend) onComposerSend();
}

void NativeStore::openSettings(NativeSettingsRow row) {
  KW_CHECK_SEQUENCE(sequence_);
  navigation.openSettings(row);
}

void NativeStore::setComposerSendFrame(std::optional<NativeComposerFrame> frame) {
  KW_CHECK_SEQUENCE(sequence_);
  composerSendFrame = frame;
}

}  // namespace kw
