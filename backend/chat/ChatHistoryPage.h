#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/chat/ChatPresenceIntent.h"
#include "support/json/JSONValue.h"

namespace kw {

// One page of the conversation, newest paging by an opaque cursor. Its
// message record is also the message item of the chat timeline.
struct ChatHistoryPage {
  struct Message {
    enum class Role { user, assistant };

    std::string id;  // identity of at most 256
    Role role = Role::user;
    std::string content;  // anything, even empty
    std::optional<ChatPresenceIntent> presenceIntent;
    std::int64_t createdAt = 0;  // milliseconds since 1970, below 2^53

    friend bool operator==(const Message&, const Message&) = default;

    // The member set ("invalid_chat_wire"), the members (JSONRecordError),
    // then the id and time rules ("invalid_history_page").
    static Message read(const JSONValue& value, const std::string& path = "");
  };

  std::string generation;
  std::vector<Message> messages;          // at most 100, ids pairwise different
  std::optional<std::string> nextCursor;  // at most 2,048 UTF-16 units; no other rule

  friend bool operator==(const ChatHistoryPage&, const ChatHistoryPage&) = default;

  static constexpr std::size_t maxMessages = 100;

  // Failures as for a message; a page rule breach is "invalid_history_page".
  static ChatHistoryPage read(const JSONValue& value);
};

// The largest whole number the backend sends: 2^53 - 1.
inline constexpr std::int64_t kMaxWireInteger = (std::int64_t{1} << 53) - 1;

}  // namespace kw
