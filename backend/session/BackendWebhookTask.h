#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// One webhook delivery task as the backend holds it, kept whole once it
// passed the task check. The device delivers its body itself.
class BackendWebhookTask {
 public:
  // A wrong member set throws "invalid_domain_response", a broken value rule
  // "invalid_webhook_task"; a broken result is "invalid_webhook_result".
  explicit BackendWebhookTask(JSONValue value);

  // The attempt result check: "unknown", "sent" or "failed" in its shape.
  static void validateResult(const JSONValue& result);

  const JSONValue& value() const noexcept { return value_; }
  const std::string& taskId() const noexcept;
  const std::string& generation() const noexcept;
  const std::string& connectionId() const noexcept;
  const std::string& eventId() const noexcept;
  const std::string& body() const noexcept;
  const std::string& status() const noexcept;
  std::optional<std::string> attemptId() const;
  std::chrono::seconds timeout() const noexcept;

  friend bool operator==(const BackendWebhookTask& a, const BackendWebhookTask& b) { return a.value_ == b.value_; }

 private:
  JSONValue value_;
};

}  // namespace kw
