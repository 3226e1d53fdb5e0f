#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/chat/ChatReplySuggestion.h"
#include "support/json/JSONValue.h"

namespace kw {

// The reply suggestions of one chat operation: not ready yet, ready with
// two to four of them, or none for this operation. Read only.
struct ReplySuggestionsView {
  enum class Status { pending, ready, none };

  std::string operationId;
  Status status = Status::pending;
  std::optional<std::vector<ChatReplySuggestion>> replySuggestions;  // exactly when ready

  friend bool operator==(const ReplySuggestionsView&, const ReplySuggestionsView&) = default;

  static std::optional<Status> statusNamed(std::string_view rawValue) noexcept;
  // The status first (JSONRecordError when missing or unknown), then the
  // member set it implies; "invalid_chat_wire" for every rule breach.
  static ReplySuggestionsView read(const JSONValue& value);
};

}  // namespace kw
