#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/NativePageCommands.h"
#include "store/navigation/NativeChatReference.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// What the chat page reads of the store, its navigation and its spoken
// reply at one moment. A plain copy, so the page compares one reading with
// the next to find what changed.
struct NativeChatPageReading {
  bool isConnected = false;
  // The workbench window is visible and shows the chat tab with no detail
  // page over it.
  bool brannockVisible = false;
  std::int64_t dataGeneration = 0;
  // The code of the error the store shows.
  std::optional<std::string> error;
  // A chat turn (or another blocking operation) runs.
  bool isBusy = false;
  // Raised after each sent chat turn, whose text is `sentChatText`.
  std::int64_t sentChatRevision = 0;
  std::string sentChatText;
  // "completed" when the last turn ended with a reply.
  std::optional<std::string> lastChatTerminalStatus;
  // The character's latest reply and the mood cue it is given with.
  std::string lastReply;
  std::string chatPresenceIntent;
  // The whole reply while it is spoken, and its parts shown so far.
  std::optional<std::string> spokenReplyText;
  std::string spokenReplyMain;
  std::string spokenReplyAside;
  std::optional<std::string> memorySessionID;
  // Raised when the playback of a reply has ended.
  std::int64_t workspacePlaybackRevision = 0;
  JSONValue snapshot = JSONValue(JSONValue::Object{});
  // The two counters that ask the page to focus its composer.
  std::int64_t chatInputFocusRequest = 0;
  std::int64_t chatFocusRequest = 0;
  // The spoken message to bring into view.
  std::optional<NativeChatReveal> chatReveal;
  // The application can read a text aloud.
  bool canReadAloud = false;

  friend bool operator==(const NativeChatPageReading&, const NativeChatPageReading&) = default;
};

// The store as the chat page's model sees it: one reading, a will-change
// signal covering the store, its navigation and its spoken reply, the page
// commands ("chat.recent" and "character.relationship" run through them),
// the two writes the page makes, and the failure record the relationship
// sheet writes itself. The store implements it; tests drive the model with a fake. Main
// executor only.
class NativeChatPageStore {
 public:
  virtual ~NativeChatPageStore() = default;

  virtual NativeChatPageReading chatPageReading() const = 0;
  // Sent before any field of the reading changes.
  [[nodiscard]] virtual ObserverSubscription onChatPageWillChange(std::function<void()> observer) = 0;
  virtual NativePageCommands& pageCommands() = 0;

  // The composer's send button is no longer on screen.
  virtual void clearComposerSendFrame() = 0;
  // The reveal request has been served.
  virtual void clearChatReveal() = 0;
  // Writes one failure line (level, event, the error's failure code, stage)
  // to the store's runtime log and takes the crash-report path. Never fails.
  virtual void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                             std::string_view stage) = 0;
};

}  // namespace kw
