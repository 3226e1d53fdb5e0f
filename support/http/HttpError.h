#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "support/base/CodedError.h"

namespace kw {

// Why a transfer ended without a whole answer. Each kind is a different
// promise about the peer: `noAnswer` means no answer head arrived (refused,
// name or TLS failure, a limit reached first, the connection closed
// unanswered, the transfer cancelled first), `notHTTP` that the peer sent
// bytes that are not an HTTP answer, `interrupted` that the head arrived and
// the body then failed, and `tooLarge` that the body passed its cap, which
// ended the transfer at once. `curlCode` is libcurl's code for the ending.
class HttpError : public std::exception, public CodedError {
 public:
  enum class Kind { noAnswer, notHTTP, interrupted, tooLarge };

  HttpError(Kind kind, int curlCode, std::string detail)
      : kind_(kind), curlCode_(curlCode), detail_(std::move(detail)) {}

  Kind kind() const noexcept { return kind_; }
  int curlCode() const noexcept { return curlCode_; }
  const char* what() const noexcept override { return detail_.c_str(); }
  std::string_view failureKind() const noexcept override { return "httperror"; }

 private:
  Kind kind_;
  int curlCode_;
  std::string detail_;
};

}  // namespace kw
