#pragma once

#include <optional>
#include <string>

#include "backend/chat/ChatSubmit.h"
#include "backend/transport/BackendBinding.h"
#include "support/json/JSONValue.h"

namespace kw {

// One chat message sent or about to be sent, kept in the chat receipt
// journal until its receipt arrives. The text is kept as entered.
struct PendingChat {
  BackendBinding binding;
  std::string operationId;
  std::string text;
  std::optional<ChatSubmit::InputSource> inputSource;
  std::optional<ChatSubmit::Suggestion> suggestion;

  // Throws BackendFailure "invalid_chat" unless the operation id is an
  // identifier (1 to 128 ASCII letters, digits, "-", "_") and the text has
  // something besides chat white space and is at most 12,000 UTF-16 units.
  static PendingChat make(BackendBinding binding, std::string operationId, std::string text,
                          std::optional<ChatSubmit::InputSource> inputSource = std::nullopt,
                          std::optional<ChatSubmit::Suggestion> suggestion = std::nullopt);
  void validate() const;

  // "inputSource" and "suggestion" only when present.
  JSONValue json() const;
  // No rule is applied; JSONRecordError or BackendFailure "invalid_chat_wire"
  // (a suggestion with other members) for a malformed value.
  static PendingChat fromJSON(const JSONValue& value, const std::string& path = "");

  friend bool operator==(const PendingChat&, const PendingChat&) = default;
};

}  // namespace kw
