#include "backend/chat/ChatPresenceIntent.h"

#include <array>

#include "backend/chat/ChatWire.h"

namespace kw::presence {

namespace {

constexpr std::array<std::string_view, intentCount> kWords = {
    "neutral", "warm",    "content",    "playful",   "excited",    "affectionate", "clingy",
    "proud",   "tired",   "guarded",    "anxious",   "melancholy", "sulking",      "hurt",
    "angry",   "curious", "thoughtful", "observing", "menacing",   "whining"};

}  // namespace

std::string_view rawValue(ChatPresenceIntent intent) noexcept { return kWords[static_cast<std::size_t>(intent)]; }

std::optional<ChatPresenceIntent> intentNamed(std::string_view rawValue) noexcept {
  for (std::size_t i = 0; i < kWords.size(); ++i) {
    if (kWords[i] == rawValue) return static_cast<ChatPresenceIntent>(i);
  }
  return std::nullopt;
}

ChatPresenceIntent readIntent(const JSONValue& value, const std::string& path) {
  return ChatWire::readWord<ChatPresenceIntent>(value, path, intentNamed, "a presence intent");
}

}  // namespace kw::presence
