#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "backend/chat/ChatPresenceIntent.h"
#include "backend/chat/ChatReceipt.h"
#include "support/json/JSONValue.h"

namespace kw {

// How far a running chat job has got: its status, a revision the backend
// raises whenever the progress changes, and the mood to show meanwhile.
struct ChatProgress {
  std::string generation;
  std::string operationId;
  ChatReceipt::Status status = ChatReceipt::Status::queued;
  std::int64_t revision = 0;  // 0 to 2^53 - 1
  std::optional<ChatPresenceIntent> presenceIntent;

  friend bool operator==(const ChatProgress&, const ChatProgress&) = default;

  // All five members, "presenceIntent" even when null, and no other
  // ("invalid_chat_wire"); the members (JSONRecordError); then the ids and
  // the revision ("invalid_chat_progress").
  static ChatProgress read(const JSONValue& value);
};

}  // namespace kw
