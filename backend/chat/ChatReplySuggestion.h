#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/chat/ChatSubmit.h"
#include "support/json/JSONValue.h"

namespace kw {

// A ready-made reply the user can pick as a chip: the text that would be
// sent, the move it makes, and the animation the character plays when it
// is picked. Offered two to four at a time.
struct ChatReplySuggestion {
  enum class Reaction { greet_back, proud, look_away, soften };

  std::string text;  // untrimmed; no length limit
  ChatSubmit::Suggestion::Move move = ChatSubmit::Suggestion::Move::answer;
  std::optional<Reaction> reaction;

  friend bool operator==(const ChatReplySuggestion&, const ChatReplySuggestion&) = default;

  static std::string_view rawValue(Reaction reaction) noexcept;
  static std::optional<Reaction> reactionNamed(std::string_view rawValue) noexcept;

  // The exact member set (a null "reaction" reads as none), then the text
  // rule; "invalid_chat_wire" or JSONRecordError.
  static ChatReplySuggestion read(const JSONValue& value, const std::string& path = "");
  // An array of suggestions, each read as above, then `validated`.
  static std::vector<ChatReplySuggestion> readList(const JSONValue& value, const std::string& path = "");
  // "reaction" only when present.
  JSONValue json() const;
  static JSONValue json(const std::vector<ChatReplySuggestion>& list);

  // The list when it holds 2 to 4 items; "invalid_chat_wire" otherwise.
  static std::vector<ChatReplySuggestion> validated(std::vector<ChatReplySuggestion> list);
};

}  // namespace kw
