#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "support/base/CodedError.h"

namespace kw {

// How the chat engine recovers from a failure; the transport never sets it.
enum class ChatRecovery { query, nextPending };

// The error every backend operation throws. `outcomeUnknown` is true when
// the request may have changed state on the backend and its effect cannot
// be known here: the caller must query or resume instead of repeating it.
class BackendFailure : public std::exception, public CodedError {
 public:
  explicit BackendFailure(std::string code, std::optional<std::int64_t> status = std::nullopt,
                          bool outcomeUnknown = false, std::optional<std::int32_t> osStatus = std::nullopt,
                          std::optional<ChatRecovery> chatRecovery = std::nullopt,
                          std::optional<std::string> reason = std::nullopt);

  const std::string& code() const noexcept { return code_; }
  const std::optional<std::int64_t>& status() const noexcept { return status_; }
  bool outcomeUnknown() const noexcept { return outcomeUnknown_; }
  const std::optional<std::int32_t>& osStatus() const noexcept { return osStatus_; }
  const std::optional<ChatRecovery>& chatRecovery() const noexcept { return chatRecovery_; }
  const std::optional<std::string>& reason() const noexcept { return reason_; }

  // The backend's reason when it gave one, else the code.
  const std::string& errorDescription() const noexcept;
  const char* what() const noexcept override;

  std::string_view failureKind() const noexcept override { return "backendfailure"; }
  std::optional<std::string> carriedCode() const override { return code_; }

  friend bool operator==(const BackendFailure& a, const BackendFailure& b);

 private:
  std::string code_;
  std::optional<std::int64_t> status_;
  bool outcomeUnknown_;
  std::optional<std::int32_t> osStatus_;
  std::optional<ChatRecovery> chatRecovery_;
  std::optional<std::string> reason_;
};

}  // namespace kw
