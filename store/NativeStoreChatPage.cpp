// The chat page's narrow view of the store: one reading of the fields it
// draws from and reloads on, and the two writes it makes.
#include "store/NativeStore.h"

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

}  // namespace kw
