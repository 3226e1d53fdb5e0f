#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/chat/ChatPresenceIntent.h"
#include "backend/chat/ChatReplySuggestion.h"
#include "support/json/JSONValue.h"

namespace kw {

// The state of a chat job as the backend reports it: every answer of the
// job routes is read as one. A completed job carries its result, a failed
// one the backend's code; the others carry neither.
struct ChatReceipt {
  enum class Status { queued, running, waitingDevice, completed, failed, cancelled };

  struct Result {
    std::string text;  // untrimmed
    std::optional<ChatPresenceIntent> asideIntent;
    std::optional<std::vector<ChatReplySuggestion>> replySuggestions;  // 2 to 4 when present
    friend bool operator==(const Result&, const Result&) = default;

    static Result read(const JSONValue& value, const std::string& path = "");
    JSONValue json() const;
  };

  struct Failure {
    std::string code;  // identity of at most 96
    friend bool operator==(const Failure&, const Failure&) = default;

    static Failure read(const JSONValue& value, const std::string& path = "");
    JSONValue json() const;
  };

  std::string operationId;
  std::string generation;
  Status status = Status::queued;
  std::optional<Result> result;
  std::optional<Failure> error;

  friend bool operator==(const ChatReceipt&, const ChatReceipt&) = default;

  // Completed, failed and cancelled are final: nothing changes the job after.
  bool terminal() const noexcept { return isFinal(status); }
  static bool isFinal(Status status) noexcept;

  // The wire words: "queued", "running", "waiting_device", "completed",
  // "failed", "cancelled".
  static std::string_view rawValue(Status status) noexcept;
  static std::optional<Status> statusNamed(std::string_view rawValue) noexcept;
  static Status readStatus(const JSONValue& value, const std::string& path = "");

  // The ids and the status are read first, so a missing or mistyped one, or
  // an unknown status, is a JSONRecordError; the member set then depends on
  // the status ("result" exactly when completed, "error" exactly when
  // failed), and every wire rule breach is "invalid_chat_wire".
  static ChatReceipt read(const JSONValue& value);
  // Exactly the members the receipt has; no checks.
  JSONValue json() const;
};

}  // namespace kw
