#include "backend/failure/BackendFailure.h"

namespace kw {

BackendFailure::BackendFailure(std::string code, std::optional<std::int64_t> status, bool outcomeUnknown,
                               std::optional<std::int32_t> osStatus, std::optional<ChatRecovery> chatRecovery,
                               std::optional<std::string> reason)
    : code_(std::move(code)),
      status_(status),
      outcomeUnknown_(outcomeUnknown),
      osStatus_(osStatus),
      chatRecovery_(chatRecovery),
      reason_(std::move(reason)) {}

const std::string& BackendFailure::errorDescription() const noexcept { return reason_ ? *reason_ : code_; }

const char* BackendFailure::what() const noexcept { return errorDescription().c_str(); }

bool operator==(const BackendFailure& a, const BackendFailure& b) {
  return a.code_ == b.code_ && a.status_ == b.status_ && a.outcomeUnknown_ == b.outcomeUnknown_ &&
         a.osStatus_ == b.osStatus_ && a.chatRecovery_ == b.chatRecovery_ && a.reason_ == b.reason_;
}

}  // namespace kw
