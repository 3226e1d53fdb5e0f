#pragma once

#include <optional>
#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// The body of every answer outside 200 to 299:
// {"error": {"code": ..., "reason": ...}}. Only two codes may carry a
// reason, a text of 1 to 1000 UTF-16 units.
struct ChatErrorEnvelope {
  struct Failure {
    std::string code;
    std::optional<std::string> reason;
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  Failure error;

  friend bool operator==(const ChatErrorEnvelope&, const ChatErrorEnvelope&) = default;

  // Throws BackendFailure "invalid_chat_wire" or JSONRecordError.
  static ChatErrorEnvelope read(const JSONValue& value);
  // The envelope's JSON form; "reason" only when present.
  JSONValue json() const;
};

}  // namespace kw
