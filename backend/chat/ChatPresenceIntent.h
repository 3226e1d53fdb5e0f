#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// The mood the character shows while a reply is prepared or that goes with
// its aside: a closed vocabulary of twenty words, each written as its name.
enum class ChatPresenceIntent {
  neutral,
  warm,
  content,
  playful,
  excited,
  affectionate,
  clingy,
  proud,
  tired,
  guarded,
  anxious,
  melancholy,
  sulking,
  hurt,
  angry,
  curious,
  thoughtful,
  observing,
  menacing,
  whining,
};

namespace presence {

inline constexpr int intentCount = 20;

std::string_view rawValue(ChatPresenceIntent intent) noexcept;
// The intent of one of the twenty words (letter case counts), else none.
std::optional<ChatPresenceIntent> intentNamed(std::string_view rawValue) noexcept;
// A JSON string naming an intent; JSONRecordError otherwise.
ChatPresenceIntent readIntent(const JSONValue& value, const std::string& path = "");

}  // namespace presence

}  // namespace kw
