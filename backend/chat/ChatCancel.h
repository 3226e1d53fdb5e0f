#pragma once

#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// The body that asks the backend to cancel a chat job: the generation of
// the binding the job belongs to.
struct ChatCancel {
  std::string generation;

  friend bool operator==(const ChatCancel&, const ChatCancel&) = default;

  // "invalid_chat_wire" unless the generation is an identity of at most 128.
  static ChatCancel make(std::string generation);
  static ChatCancel read(const JSONValue& value);
  JSONValue json() const;
};

}  // namespace kw
